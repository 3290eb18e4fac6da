# The figures of docs/how-it-works.md from what guide-data wrote into work: the scene as built,
# the first ticks, drawn against stepped heights, the whole run, and each experiment's run beside
# it. Every number of the scene comes from work/facts.gp, objects.gp and the runs' csv and dat
# files.
# Usage: gnuplot -e "work='DIR'; docs='docs'" tools/guide_figures.gp
load work."/facts.gp"
load work."/objects.gp"
ticks = work."/ticks.csv"
boxes = work."/boxes.dat"
set datafile separator ","
set terminal pngcairo size 820,460 font "DejaVu Sans,10"
blue = "#1f4fa6"; orange = "#d07010"; green = "#1a9a1a"; red = "#c02020"; grey = "#808080"
floorFill = "#a8b878"; platformFill = "#c09040"

# --- The scene as built: side and top views, each object numbered at its centre and told below.
set output docs."/scene.png"
set terminal pngcairo size 1000,640 font "DejaVu Sans,10"
set multiplot title "The world initPhysics() builds, as Bullet holds it before the first tick"
do for [view = 0:1] {
  set size 0.5, 0.68
  set origin view * 0.5, 0.28
  set size ratio -1
  set title view == 0 ? "from the side: x-y, the plane everything moves in" : "from above: x-z"
  set xrange [-5.8:5.8]
  set yrange [view == 0 ? -0.8 : -5.8:view == 0 ? 6.2 : 5.8]
  set xlabel "x (m)"; set ylabel view == 0 ? "y (m, up)" : "z (m, towards the camera)"
  unset label
  do for [i = 1:objects] {
    set label i sprintf("%d", i) at value("objectX".i), value(view == 0 ? "objectY".i : "objectZ".i) \
      center front font ",12" tc rgb red \
      offset view == 0 && i == 5 ? 6 : 0, view == 1 ? (i == 2 ? -8 : (i > 2 ? (i - 3) * 1.5 : 0)) : 0
  }
  plot boxes index 4 * view using 1:2 with filledcurves closed fc rgb floorFill notitle, \
       boxes index (4 * view + 1):(4 * view + 2) using 1:2 with filledcurves closed fc rgb platformFill notitle, \
       boxes index 4 * view + 3 using 1:2 with lines dt 2 lw 1.5 lc rgb green notitle, \
       "+" using (objectX1):(view == 0 ? objectY1 : objectZ1):(sphereHalfX) every ::0::0 with circles \
         fs solid 0.5 lc rgb blue notitle
}
unset label
set size noratio
do for [i = 1:objects] {
  set label 100 + i sprintf("%d  %s: %s", i, value("objectName".i), value("objectText".i)) \
    at screen 0.04, screen 0.27 - i * 0.045 left font ",10"
}
# An empty plot below the views, which draws the labels.
set origin 0, 0; set size 1, 0.28
unset border; unset tics; unset xlabel; unset ylabel; unset title
plot [0:1][0:1] NaN notitle
unset multiplot
unset label
set border; set tics

# --- The first ticks: substeps run by each and the time left over after it.
shown = 2 * idlePeriod + 2
set output docs."/ticks.png"
set multiplot layout 2,1 margins 0.1,0.97,0.12,0.84 spacing 0,0.1 title sprintf("The first %d ticks: each hands Bullet %.3f s, which it steps in whole substeps of %.2f ms", shown, tickSeconds, substepMs)
set xrange [0.5:shown + 0.5]
set x2range [0.5 * tickMs:(shown + 0.5) * tickMs]
set x2tics 0, 5 * tickMs nomirror
set x2label "when the tick's timer fires if it is on time (ms after start)"
set xtics 0, 5 format ""
set mxtics 5
set yrange [0:1.4]
set ytics 0, 1
set ylabel "substeps run"
set grid x2tics lc rgb "#e0e0e0"
set key top left horizontal opaque
plot ticks every ::1::shown using 1:3 with impulses lw 6 lc rgb blue title "one substep", \
     "" every ::1::shown using 1:($3 == 0 ? 0.15 : NaN) with points pt 2 ps 1.8 lw 2 lc rgb red \
        title "no substep (idle tick)"
unset x2tics; unset x2label
set xtics 0, 5 format "%g"
set xlabel "tick (1 is the one main runs before the event loop)"
set yrange [0:substepMs * 1.6]
set ytics 0, 4
set ylabel "left over (ms)"
set key top left opaque
set arrow 1 from graph 0, first substepMs to graph 1, first substepMs nohead dt 2 lc rgb grey
set label 1 sprintf("one substep, %.2f ms", substepMs) at graph 0.99, first substepMs * 1.1 right front
plot ticks every ::1::shown using 1:4 with linespoints pt 7 ps 0.6 lw 2 lc rgb orange \
        title "time handed to Bullet but not yet stepped, after the tick", \
     "" every ::1::shown using 1:($3 == 0 ? $4 : NaN) with points pt 2 ps 1.8 lw 2 lc rgb red notitle
unset multiplot
unset arrow 1; unset label 1; unset x2range; unset mxtics; unset grid

# --- Drawn against stepped heights around an idle tick.
set output docs."/interpolation.png"
set terminal pngcairo size 820,420 font "DejaVu Sans,10"
set title sprintf("The sphere falling at about %.2f m/s, ticks %d to %d", interpolationSpeed, interpolationFirst, interpolationLast)
set xrange [interpolationFirst - 0.5:interpolationLast + 0.5]
set xtics 1 format "%g"
set autoscale y
set ytics auto
set xlabel "tick"
set ylabel "height of the sphere's centre, y (m)"
set key top right
set grid
set arrow 1 from interpolationTick, graph 0 to interpolationTick, graph 1 nohead dt 2 lc rgb red
set label 1 sprintf("tick %d runs no substep", interpolationTick) at interpolationTick + 0.15, graph 0.1 left tc rgb red
plot ticks every ::interpolationFirst::interpolationLast using 1:8 with linespoints pt 5 ps 1 lw 1 \
        lc rgb orange title "stepped: the body's transform after its last substep", \
     "" every ::interpolationFirst::interpolationLast using 1:6 with linespoints pt 7 ps 1 lw 2 \
        lc rgb blue title "drawn: the motion state's pose, one substep behind the tick"
unset arrow 1; unset label 1; unset grid

# --- The whole run: where the sphere went among the boxes, and its height over time.
set output docs."/height.png"
set terminal pngcairo size 1000,460 font "DejaVu Sans,10"
set autoscale xy
stats boxes index 0:3 using 1:2 nooutput
left = STATS_min_x - 1; right = STATS_max_x + 0.5; bottom = STATS_min_y - 2.2; top = STATS_max_y + 1
set multiplot layout 1,2 title sprintf("The run: %d ticks of %.3f s; numbered, the overlay's %d changes", tenSecondTicks, tickSeconds, runOverlayChanges)
set title "side view: the x-y plane, where everything moves"
set size ratio -1
set xrange [left:right]; set yrange [bottom:top]
set xtics auto; set ytics auto
set xlabel "x (m)"; set ylabel "y (m)"
set key bottom right
do for [i = 2:objects] {
  set label i value("objectName".i) at value("objectX".i), value("objectY".i) center font ",9" front
}
plot boxes index 0 using 1:2 with filledcurves closed fc rgb floorFill notitle, \
     boxes index 1:2 using 1:2 with filledcurves closed fc rgb platformFill notitle, \
     boxes index 3 using 1:2 with lines dt 2 lw 1.5 lc rgb green title "trigger box (drawn only as debug lines)", \
     ticks using 5:6 every ::1 with lines lw 2 lc rgb blue title "the sphere's centre", \
     "" using 5:6:(sphereRadius) every ::0::0 with circles lc rgb blue title "the sphere at the start", \
     "" using 5:6:($9 > 0 ? stringcolumn(9) : "") every ::1 with labels offset 1.2,0.6 \
        font ",11" tc rgb red notitle, \
     "" using 5:($9 > 0 ? $6 : NaN) every ::1 with points pt 7 ps 1.1 lc rgb red notitle
unset label
set size noratio
set title "height over time"
set xrange [0:tenSecondTicks * tickSeconds]
set xlabel "simulated time (s)"
set ylabel "height of the sphere's centre, y (m)"
set key top right
set object 1 rect from graph 0, first triggerBottom to graph 1, first triggerTop fc rgb "#c8f0c8" fs solid 0.6 noborder behind
set label 1 sprintf("trigger box (|x| ≤ %.0f m)", triggerHalfWidth) at graph 0.98, first (triggerBottom + triggerTop) / 2 right front
set arrow 1 from graph 0, first restHeight to graph 1, first restHeight nohead dt 2 lc rgb grey
set label 2 sprintf("resting on the floor (y = %.1f)", restHeight) at graph 0.98, first restHeight - 0.3 right
set arrow 2 from leftFloorTime, graph 0 to leftFloorTime, graph 1 nohead dt 3 lc rgb grey
set label 3 sprintf("off the floor's edge, tick %d", leftFloorTick) at leftFloorTime - 0.1, graph 0.06 right
plot ticks every ::1 using 2:6 with lines lw 2 lc rgb blue notitle, \
     "" using 2:6:($9 > 0 ? stringcolumn(9) : "") every ::1 with labels offset 1.0,0.6 \
        font ",11" tc rgb red notitle, \
     "" using 2:($9 > 0 ? $6 : NaN) every ::1 with points pt 7 ps 1.1 lc rgb red notitle
unset multiplot
unset object 1; unset label; unset arrow

# --- Each experiment's run (blue) beside the run as built (grey): its path among its boxes, and
# its height over time; for the heavier sphere, whose path is the same, the impulses instead.
do for [e in "bouncier deader higher tilted heavier"] {
  set output docs."/what-if-".e.".png"
  set terminal pngcairo size 1000,400 font "DejaVu Sans,10"
  changed = work."/".e."-ticks.csv"
  changedBoxes = work."/".e."-boxes.dat"
  set multiplot layout 1,2 title sprintf("What if: %s (blue) against the scene as built (grey); numbered, its %d overlay changes", e, value(e."OverlayChanges"))
  set title "side view"
  set size ratio -1
  set xrange [left:right]; set yrange [bottom:top]
  set xlabel "x (m)"; set ylabel "y (m)"
  set autoscale x2; set autoscale y2
  set key bottom right
  plot changedBoxes index 0 using 1:2 with filledcurves closed fc rgb floorFill notitle, \
       changedBoxes index 1:2 using 1:2 with filledcurves closed fc rgb platformFill notitle, \
       changedBoxes index 3 using 1:2 with lines dt 2 lw 1.5 lc rgb green notitle, \
       ticks using 5:6 every ::1 with lines lw 1.5 lc rgb grey title "as built", \
       changed using 5:6 every ::1 with lines lw 2 lc rgb blue title e, \
       "" using 5:6:($9 > 0 ? stringcolumn(9) : "") every ::1 with labels offset 1.2,0.6 \
          font ",11" tc rgb red notitle, \
       "" using 5:($9 > 0 ? $6 : NaN) every ::1 with points pt 7 ps 1.1 lc rgb red notitle
  set size noratio
  set xrange [0:tenSecondTicks * tickSeconds]
  set xlabel "simulated time (s)"
  set key top right
  if (e eq "heavier") {
    set title "the largest contact impulse in each tick's substep"
    set autoscale y
    set logscale y
    set yrange [0.01:*]
    set ylabel "impulse (N s)"
    plot ticks every ::1 using 2:($10 > 0 ? $10 : NaN) with points pt 7 ps 0.4 lc rgb grey title "as built", \
         changed every ::1 using 2:($10 > 0 ? $10 : NaN) with points pt 7 ps 0.4 lc rgb blue title e
    unset logscale y
  } else {
    set title "height over time"
    set yrange [bottom:top]
    set ylabel "height of the sphere's centre, y (m)"
    plot ticks every ::1 using 2:6 with lines lw 1.5 lc rgb grey title "as built", \
         changed every ::1 using 2:6 with lines lw 2 lc rgb blue title e, \
         "" using 2:6:($9 > 0 ? stringcolumn(9) : "") every ::1 with labels offset 1.0,0.6 \
            font ",11" tc rgb red notitle, \
         "" using 2:($9 > 0 ? $6 : NaN) every ::1 with points pt 7 ps 1.1 lc rgb red notitle
  }
  unset multiplot
}
