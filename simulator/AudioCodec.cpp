// SPDX-License-Identifier: GPL-3.0-or-later
#include "AudioCodec.h"

#include <cmath>

namespace {

// Level by code, sixteen codes a line (0-15, 16-31, ...).
// clang-format off
const short Levels[256] = {
    8, 31, 59, 85, 107, 128, 147, 164, 180, 195, 209, 222, 233, 244, 255, 264,
    273, 282, 290, 297, 304, 311, 318, 324, 330, 335, 341, 346, 351, 355, 360, 364,
    368, 372, 376, 379, 383, 386, 389, 392, 395, 398, 401, 404, 406, 409, 412, 414,
    416, 419, 421, 423, 425, 427, 429, 431, 432, 434, 436, 438, 439, 441, 442, 444,
    445, 447, 448, 449, 451, 452, 453, 455, 456, 457, 458, 459, 460, 461, 462, 463,
    465, 466, 467, 468, 469, 470, 471, 472, 473, 474, 475, 476, 477, 478, 479, 480,
    481, 482, 483, 484, 485, 486, 487, 488, 489, 490, 491, 492, 493, 494, 495, 496,
    497, 498, 499, 500, 501, 502, 503, 504, 505, 506, 507, 508, 509, 510, 511, 512,
    513, 514, 515, 516, 517, 518, 519, 520, 521, 522, 523, 524, 525, 526, 527, 528,
    529, 530, 531, 532, 533, 534, 535, 536, 537, 538, 539, 540, 541, 542, 543, 544,
    545, 546, 547, 548, 549, 550, 551, 552, 553, 554, 555, 556, 557, 558, 560, 561,
    562, 563, 564, 565, 566, 567, 568, 570, 571, 572, 574, 575, 576, 578, 579, 581,
    582, 584, 585, 587, 589, 591, 592, 594, 596, 598, 600, 602, 604, 606, 608, 611,
    613, 615, 618, 621, 623, 626, 629, 632, 635, 638, 642, 645, 649, 653, 657, 661,
    665, 669, 674, 678, 684, 689, 695, 701, 707, 713, 720, 727, 735, 743, 751, 760,
    770, 780, 791, 803, 816, 830, 844, 860, 878, 897, 917, 940, 965, 993, 1016, 0,
};
// clang-format on

constexpr int Scale = 63;
// The level of silence: code 127 has level 512 and decodes to 0.
constexpr int Centre = 512;

} // namespace

int AudioCodec::level(uchar code)
{
    return Levels[code];
}

qint16 AudioCodec::decode(uchar code)
{
    // Codes 0 to 254 give -31752 to 31752, from levels 8 and 1016, so the product fits 16 bits.
    return qint16((Levels[code] - Centre) * Scale);
}

uchar AudioCodec::encode(double sample)
{
    // Levels rise with the code (255 aside), so the nearest one is found by bisection.
    const double wanted = sample / Scale + Centre;
    int low = 0;
    // Leaves out code 255, whose level of 0 would break the rising order that the search needs.
    int high = 254;
    while (high - low > 1) {
        const int middle = (low + high) / 2;
        // Keeps the wanted level between the two codes until they are neighbours. Samples beyond
        // the table end at code 0 or 254.
        if (Levels[middle] <= wanted)
            low = middle;
        else
            high = middle;
    }
    // A tie goes to the lower code: sample 2961 wants level 559, midway between 558 (code 173) and
    // 560 (code 174), and becomes 173.
    return uchar(std::fabs(Levels[high] - wanted) < std::fabs(Levels[low] - wanted) ? high : low);
}

QByteArray AudioCodec::encode(const QVector<double>& samples)
{
    QByteArray codes(samples.size(), '\0');
    for (int i = 0; i < samples.size(); ++i)
        codes[i] = char(encode(samples.at(i)));
    return codes;
}
