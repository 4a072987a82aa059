// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QJsonObject>

#include <cstdio>

class ProgressLine;

// A JSON array of objects written as the objects come, byte for byte as QJsonDocument writes the
// whole array indented, with only one object in memory at a time. Nothing is written before the
// first object or finish(); an array that is never finished (a command that failed half-way) is
// left open, so that whoever reads it sees the output end short instead of taking it as whole.
class JsonArrayStream
{
public:
    // The progress line (if given) is cleared before each write, as before any other output.
    explicit JsonArrayStream(FILE* out, ProgressLine* progress = nullptr)
        : m_out(out), m_progress(progress)
    {
    }

    void add(const QJsonObject& object);
    // "]" after the objects ("[\n]\n" for none), and the stream flushed.
    void finish();
    int count() const { return m_count; }

    // The object as it stands in an indented array: four spaces in, no comma or line end after.
    static QByteArray element(const QJsonObject& object);

private:
    void write(const QByteArray& bytes);

    FILE* m_out;
    ProgressLine* m_progress;
    int m_count = 0;
};
