// SPDX-License-Identifier: GPL-3.0-or-later
#include "SceneGraphChoice.h"

#include <QOpenGLContext>
#include <QQuickWindow>
#include <QSGRendererInterface>
#include <QSurfaceFormat>

// Creates a throw-away OpenGL context to learn the version on offer and selects the software scene
// graph when the major version is below 2.
void SceneGraphChoice::apply()
{
    if (qEnvironmentVariableIsSet("QT_QUICK_BACKEND"))
        return;
    // Stays 0 when no context can be created, which tells no OpenGL from an old one such as 1.1.
    int major = 0;
    int minor = 0;
    {
        QOpenGLContext context;
        if (context.create()) {
            major = context.format().majorVersion();
            minor = context.format().minorVersion();
        }
    }
    if (major >= 2)
        return;
    if (major == 0)
        qInfo("No OpenGL: the window is drawn by the software scene graph");
    else
        qInfo("OpenGL %d.%d only: the window is drawn by the software scene graph", major, minor);
    QQuickWindow::setSceneGraphBackend(QSGRendererInterface::Software);
}
