// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Which scene graph draws the window. Qt Quick's OpenGL scene graph needs OpenGL 2 or newer;
// where the system offers less (Microsoft's OpenGL 1.1 in a virtual machine or over a remote
// desktop) or no OpenGL at all, the window is drawn by the software scene graph instead, and the
// log says so. A backend chosen with QT_QUICK_BACKEND stands.
class SceneGraphChoice
{
public:
    // Called once the application exists and before the first window is made.
    static void apply();
};
