// The resource numbers of the pictures the Windows interface draws, shared by the resource script
// (ui/win32/pictures.rc) and the code that loads them from the running executable. Plain macros,
// as the resource compiler reads them too.
#pragma once

// The four tray pictures, by picture index (ui/tray_picture.h), each at 16 and 32 pixels.
#define VELKARO_TRAY_PICTURE_0 101
#define VELKARO_TRAY_PICTURE_1 102
#define VELKARO_TRAY_PICTURE_2 103
#define VELKARO_TRAY_PICTURE_3 104
// The About box's picture, 80 x 100 pixels, 32-bit with premultiplied alpha.
#define VELKARO_ABOUT_PICTURE 111
