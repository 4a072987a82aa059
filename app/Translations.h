// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QLocale>
#include <QObject>

class QTranslator;

// The window's texts in the user's language. English is the language the texts are written in and
// needs nothing; for a language the program is translated into, its own translation (compiled
// into the resources under :/translations) and Qt's own for the standard dialogs' buttons, where
// the system has it, are installed on the application. Files, log lines and the console
// programs never go through these.
class Translations : public QObject
{
    Q_OBJECT

public:
    explicit Translations(QObject* parent = nullptr);

    // Installs the translations for locale (by its languages, QLocale::uiLanguages()); false and
    // nothing installed when the program has no translation for it, such as for English and the
    // C locale of scripts and tests.
    bool install(const QLocale& locale);

private:
    QTranslator* m_own = nullptr;
    QTranslator* m_qt = nullptr;
};
