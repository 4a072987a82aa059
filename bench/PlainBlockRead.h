// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <cstring>

// Reads size bytes from address on the meter, 58 bytes a request (command 7), as plainly as it
// can be done: the reference the link engine's block reads are measured against. exchange(request,
// reply) sends the 65-byte output report (report number 0 at byte 0) and reads one 64-byte input
// report into reply; it returns false when either fails. Returns the number of exchanges, or -1.
//
// Reply: @0 command echo, @5 count of data bytes, the data right-aligned in the 58 bytes from @6.
template<class Exchange>
int plainBlockRead(quint32 address, quint32 size, QByteArray* data, Exchange&& exchange)
{
    constexpr int Field = 58;
    data->clear();
    data->reserve(int(size));
    int exchanges = 0;
    unsigned char request[65];
    unsigned char reply[65];
    for (quint32 done = 0; done < size;) {
        const quint32 length = qMin<quint32>(Field, size - done);
        const quint32 at = address + done;
        std::memset(request, 0, sizeof request);
        request[1] = 7;
        request[2] = uchar(at);
        request[3] = uchar(at >> 8);
        request[4] = uchar(at >> 16);
        request[5] = uchar(at >> 24);
        request[6] = uchar(length);
        if (!exchange(request, reply))
            return -1;
        const int got = reply[5];
        data->append(reinterpret_cast<const char*>(reply + 6 + Field - got), got);
        done += quint32(got);
        ++exchanges;
    }
    return exchanges;
}
