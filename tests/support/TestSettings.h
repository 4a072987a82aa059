// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QSettings>
#include <QString>

// Keeps a test's settings in a folder of its own, before QSettings first looks for them: on
// Linux through XDG_CONFIG_HOME; on Windows, where QSettings keeps them in the registry (which
// every program of a Wine prefix shares, and no variable points elsewhere), as INI files in that
// folder.
inline void keepSettingsIn(const QString& folder)
{
    qputenv("XDG_CONFIG_HOME", folder.toLocal8Bit());
#ifdef Q_OS_WIN
    QSettings::setDefaultFormat(QSettings::IniFormat);
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, folder);
#endif
}
