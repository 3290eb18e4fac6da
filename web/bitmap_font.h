// A bitmap font as freeglut keeps one: per glyph its width, then its rows from the bottom up,
// each row whole bytes with the leftmost pixel in the high bit.
#pragma once

struct BitmapFont {
  int height;
  float xorig;
  float yorig;
  const unsigned char* glyphs[256];
};

// freeglut's GLUT_BITMAP_9_BY_15, generated at build time from freeglut's own source.
extern const BitmapFont fixed9x15Font;
