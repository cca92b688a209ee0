#pragma once

// Makes the display environment what the board needs, before the application
// object exists. Board and mirror positions and sizes in config.ini are physical
// screen pixels, so every scaling variable that desktops or users export is
// neutralised. On X11-capable Unix desktops (Wayland sessions included, through
// XWayland) the X11 platform is chosen unless the user names one in
// QT_QPA_PLATFORM: Wayland ignores window positions and stay-on-top.
void PrepareDisplayEnvironment();
