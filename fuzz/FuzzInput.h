// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Takes a fuzzer's bytes apart: fixed fields first, the rest as a script or a text.

#include <QByteArray>
#include <QStringList>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

class FuzzInput
{
public:
    FuzzInput(const uint8_t* data, size_t size) : m_data(data), m_size(size) {}

    size_t remaining() const { return m_size - m_position; }
    // 0 once the bytes are used up.
    uint8_t byte() { return m_position < m_size ? m_data[m_position++] : 0; }
    uint32_t uint32()
    {
        uint32_t value = 0;
        for (int i = 0; i < 4; ++i)
            value |= uint32_t(byte()) << (8 * i);
        return value;
    }
    QByteArray take(size_t count)
    {
        const size_t n = count < remaining() ? count : remaining();
        QByteArray bytes(reinterpret_cast<const char*>(m_data + m_position), int(n));
        m_position += n;
        return bytes;
    }
    QByteArray rest() { return take(remaining()); }

    // The rest as command-line arguments, separated by NUL bytes, behind a program name.
    QStringList arguments(const char* program)
    {
        QStringList list{QString::fromLatin1(program)};
        for (const QByteArray& part : rest().split('\0'))
            list.append(QString::fromUtf8(part));
        return list;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
    size_t m_position = 0;
};

// A property every input must keep; a broken one is a finding, like a crash.
#define FUZZ_CHECK(condition)                                                                      \
    do {                                                                                           \
        if (!(condition)) {                                                                        \
            std::fprintf(stderr, "%s:%d: check failed: %s\n", __FILE__, __LINE__, #condition);     \
            std::abort();                                                                          \
        }                                                                                          \
    } while (false)
