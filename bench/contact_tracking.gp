# The contact-tracking plot of docs/performance.md: nanoseconds per manifold of the contact check
# and of its parts against n, from the table bench/report.py writes.
# Usage: gnuplot -e "data='contacts.dat'; output='contact_tracking.png'" bench/contact_tracking.gp
set terminal pngcairo size 900,560 font ",11"
set output output
set title "Contact check: cost per manifold with contact points"
set logscale xy
set xlabel "manifolds with contact points, n"
set ylabel "nanoseconds per manifold"
set key outside right top
set grid
set xrange [0.7:14000]
stats data skip 1 nooutput
plot for [i=2:STATS_columns] data using 1:i with linespoints lw 2 title columnheader(i)
