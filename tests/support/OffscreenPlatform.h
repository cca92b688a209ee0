#pragma once

// Points Qt at the offscreen platform with one 1920x1080 screen at 96 dpi and no
// window frames. Call before the application object exists.
void UseOffscreenPlatform();
