// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QObject>
#include <QPointer>
#include <QString>

class QClipboard;

// The system clipboard's text for the screens. Works on the general clipboard only, never on
// the selection or find buffers. dataChanged() follows every change of the clipboard, made by
// this program or by any other.
class Clipboard : public QObject
{
    Q_OBJECT
    Q_PROPERTY(QString text READ getText WRITE setText RESET clear NOTIFY dataChanged)

public:
    // Needs a QGuiApplication.
    explicit Clipboard(QObject* parent = nullptr);
    ~Clipboard() override;

    Q_INVOKABLE void setText(QString text);
    // Empty when the clipboard holds no text.
    Q_INVOKABLE QString getText() const;
    Q_INVOKABLE void clear();

signals:
    void dataChanged();

private slots:
    void onDataChanged();

private:
    QPointer<QClipboard> m_clipboard;
};
