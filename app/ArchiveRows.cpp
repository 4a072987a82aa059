// SPDX-License-Identifier: GPL-3.0-or-later
#include "ArchiveRows.h"

#include "ArchiveChoice.h"
#include "DeviceID.h"

#include <QDate>
#include <QDateTime>

#include <algorithm>

namespace {

// Turns a listing of archived recordings into one flat list of rows for a view: a heading for each
// meter, headings for its days, and the recordings under them. Recordings live in m_store, m_index
// finds their position by id, m_order holds the positions in the listing's order, and a row holds
// just such a position, so data() reads the current texts. setListing(), update() and
// updateMeter() refresh the stored match with the search where it may have changed; buildRows()
// then makes the rows of those that match, and apply() tells the view the difference. setSearch()
// resets the view instead.
const QString DayFormat = QStringLiteral("yyyy-MM-dd");

// Day 0 stands for a recording without a valid time and gives an empty text.
QString dayText(qint32 day)
{
    return day == 0 ? QString() : QDate::fromJulianDay(day).toString(DayFormat);
}

} // namespace

// The way back from compact(). Without a valid time, start stays the invalid QDateTime it is
// constructed as.
ArchivedRecording ArchiveRows::Recording::toArchived() const
{
    ArchivedRecording recording;
    recording.id = id;
    recording.barcode = barcode;
    recording.kind = DataEntry::EntryType(kind);
    if (timed)
        recording.start = QDateTime::fromMSecsSinceEpoch(startMs, Qt::UTC);
    recording.isPublic = isPublic;
    recording.firmware = firmware;
    recording.site = site;
    recording.operatorName = operatorName;
    recording.note = note;
    return recording;
}

ArchiveRows::ArchiveRows(QObject* parent) : QAbstractListModel(parent) {}

int ArchiveRows::rowCount(const QModelIndex& parent) const
{
    // The list is flat: a row has no children, so a valid parent has none to count.
    return parent.isValid() ? 0 : m_rows.size();
}

QHash<int, QByteArray> ArchiveRows::roleNames() const
{
    return {
        {KindRole, "kind"},       {IdRole, "id"},
        {BarcodeRole, "barcode"}, {BarcodeTextRole, "barcodeText"},
        {NameRole, "name"},       {CalibratedRole, "calibrated"},
        {TitleRole, "title"},     {DayRole, "day"},
        {TypeRole, "type"},       {TimeRole, "time"},
        {SiteRole, "site"},       {OperatorRole, "operatorName"},
        {NoteRole, "note"},       {ChosenRole, "chosen"},
    };
}

// A meter that is not in m_meters gives a default ArchiveMeter, so its title falls back to the
// barcode's text just as for a meter without a name.
QString ArchiveRows::titleOf(quint32 barcode) const
{
    const QString name = m_meters.value(barcode).name;
    return name.isEmpty() ? DeviceID::barcodeText(barcode) : name;
}

QVariant ArchiveRows::data(const QModelIndex& index, int role) const
{
    if (!index.isValid() || index.row() >= m_rows.size())
        return QVariant();
    const Row& row = m_rows.at(index.row());
    // The kind and the barcode are answered for headings and recordings alike, before the switch
    // on the row's kind; the roles below depend on that kind.
    if (role == KindRole)
        return row.kind == Row::Meter ? QStringLiteral("meter")
               : row.kind == Row::Day ? QStringLiteral("day")
                                      : QStringLiteral("recording");
    if (role == BarcodeRole)
        return row.barcode;
    switch (row.kind) {
    case Row::Meter: {
        const ArchiveMeter meter = m_meters.value(row.barcode);
        switch (role) {
        case BarcodeTextRole:
            return DeviceID::barcodeText(row.barcode);
        case NameRole:
            return meter.name;
        case CalibratedRole:
            return meter.calibrated.isValid() ? meter.calibrated.toString(DayFormat) : QString();
        case TitleRole:
            return titleOf(row.barcode);
        default:
            return QVariant();
        }
    }
    case Row::Day:
        switch (role) {
        case DayRole:
            return dayText(row.day);
        case TitleRole:
            return row.day == 0 ? tr("Without a valid time")
                                : QDate::fromJulianDay(row.day).toString(
                                      tr("dddd, dd-MM-yyyy", "day heading in the archive"));
        default:
            return QVariant();
        }
    case Row::Entry: {
        const Recording& recording = m_store.at(row.recording);
        switch (role) {
        case IdRole:
            return recording.id;
        case DayRole:
            return recording.timed ? dayText(recording.day) : QString();
        case TypeRole:
            return int(recording.kind);
        case TimeRole:
            // Local time, as in localDay(), so the time shown belongs to the day heading above it.
            // A recording without a time shows its id here instead.
            return recording.timed ? QDateTime::fromMSecsSinceEpoch(recording.startMs, Qt::UTC)
                                         .toLocalTime()
                                         .toString(QStringLiteral("HH:mm:ss"))
                                   : recording.id;
        case SiteRole:
            return recording.site;
        case OperatorRole:
            return recording.operatorName;
        case NoteRole:
            return recording.note;
        case ChosenRole:
            return m_choice && m_choice->contains(recording.id);
        default:
            return QVariant();
        }
    }
    }
    return QVariant();
}

// Julian day of a UTC time in local time. The time zone is asked once per UTC hour and the answer
// kept in m_hourOffsets, since a listing can have many recordings in the same hour. With an offset
// of 3600 s, 82800000 ms (23:00 UTC on 1970-01-01) becomes 86400000 ms, which is day 1 after the
// epoch: 2440589.
qint32 ArchiveRows::localDay(qint64 utcMs)
{
    constexpr qint64 HourMs = 3600 * 1000;
    constexpr qint64 DayMs = 24 * HourMs;
    constexpr qint64 EpochJulianDay = 2440588; // 1970-01-01
    // Rounds down for times before 1970 too, where plain division would round towards zero: -1 ms
    // gives hour -1, not hour 0, which begins at the epoch.
    const qint64 hour = utcMs >= 0 ? utcMs / HourMs : (utcMs - HourMs + 1) / HourMs;
    auto offset = m_hourOffsets.constFind(hour);
    if (offset == m_hourOffsets.cend()) {
        // The local offset at the hour's start, unless it changes within the hour.
        const auto at = [](qint64 ms) {
            return QDateTime::fromMSecsSinceEpoch(ms, Qt::UTC).toLocalTime().offsetFromUtc();
        };
        const int start = at(hour * HourMs);
        // The offsets at the hour's first and last millisecond are compared. When they differ,
        // NoOffset is stored, and each time in that hour is converted in full below.
        offset =
            m_hourOffsets.insert(hour, start == at(hour * HourMs + HourMs - 1) ? start : NoOffset);
    }
    if (*offset == NoOffset)
        return qint32(
            QDateTime::fromMSecsSinceEpoch(utcMs, Qt::UTC).toLocalTime().date().toJulianDay());
    const qint64 local = utcMs + qint64(*offset) * 1000;
    return qint32((local >= 0 ? local / DayMs : (local - DayMs + 1) / DayMs) + EpochJulianDay);
}

// Works out the local day once, so that buildRows() can group without converting times. The match
// with the search is not set here; setListing() does that once the whole listing is in.
ArchiveRows::Recording ArchiveRows::compact(const ArchivedRecording& recording)
{
    Recording result;
    result.id = recording.id;
    result.site = recording.site;
    result.operatorName = recording.operatorName;
    result.note = recording.note;
    result.firmware = recording.firmware;
    result.barcode = recording.barcode;
    result.kind = quint8(recording.kind);
    result.isPublic = recording.isPublic;
    result.timed = recording.start.isValid();
    if (result.timed) {
        result.startMs = recording.start.toMSecsSinceEpoch();
        result.day = localDay(result.startMs);
    }
    result.listed = true;
    return result;
}

// Whether the search finds the meter by name or barcode text. The answer is remembered per
// barcode, so m_meterMatches must be emptied whenever m_search or m_meters changes, or recordings
// would be matched by the old text.
bool ArchiveRows::meterFound(quint32 barcode) const
{
    auto found = m_meterMatches.constFind(barcode);
    if (found == m_meterMatches.cend())
        found = m_meterMatches.insert(
            barcode, m_meters.value(barcode).name.contains(m_search, Qt::CaseInsensitive) ||
                         DeviceID::barcodeText(barcode).contains(m_search, Qt::CaseInsensitive));
    return *found;
}

bool ArchiveRows::matches(const Recording& recording) const
{
    if (m_search.isEmpty())
        return true;
    // A meter that is found brings all its recordings with it, whatever their own texts say.
    if (meterFound(recording.barcode))
        return true;
    for (const QString* field : {&recording.site, &recording.operatorName, &recording.note})
        if (field->contains(m_search, Qt::CaseInsensitive))
            return true;
    return false;
}

void ArchiveRows::setListing(const QVector<ArchivedRecording>& listing,
                             const QVector<ArchiveMeter>& meters)
{
    QHash<quint32, ArchiveMeter> known;
    for (const ArchiveMeter& meter : meters)
        known.insert(meter.barcode, meter);
    // The meters whose name changed: their headers' texts, and the search's finds.
    QVector<quint32> renamed;
    for (auto it = known.cbegin(); it != known.cend(); ++it) {
        const auto old = m_meters.constFind(it.key());
        if (old != m_meters.cend() && (old->name != it->name || old->calibrated != it->calibrated))
            renamed.append(it.key());
    }
    m_meters = std::move(known);
    m_meterMatches.clear();

    // Recordings missing from the new listing stay in the store, marked as not listed. Taking them
    // out would shift the positions that m_index and the rows hold.
    for (Recording& recording : m_store)
        recording.listed = false;
    QVector<int> changed; // kept recordings whose texts differ from the listing's
    m_order.clear();
    m_order.reserve(listing.size());
    for (const ArchivedRecording& archived : listing) {
        auto found = m_index.constFind(archived.id);
        if (found == m_index.cend()) {
            // The size before the append is the position the new recording is about to get.
            m_index.insert(archived.id, m_store.size());
            m_order.append(m_store.size());
            m_store.append(compact(archived));
            continue;
        }
        // A known recording keeps its position, so its row can equal the old one in apply() and
        // stay in the view.
        Recording& kept = m_store[*found];
        if (kept.site != archived.site || kept.operatorName != archived.operatorName ||
            kept.note != archived.note) {
            kept.site = archived.site;
            kept.operatorName = archived.operatorName;
            kept.note = archived.note;
            changed.append(*found);
        }
        kept.listed = true;
        m_order.append(*found);
    }
    // Matched after the loop above and after m_meters was replaced, as the meters' new names count
    // in the search.
    for (int i : qAsConst(m_order))
        m_store[i].matches = matches(m_store.at(i));
    // The rows must be in place before the loop below, which signals by row number. Rows hold no
    // texts, so apply() cannot notice a changed note or name by itself.
    apply(buildRows());
    if (changed.isEmpty() && renamed.isEmpty())
        return;
    // Texts changed in rows that stayed: said in place.
    QSet<int> changedSet(changed.cbegin(), changed.cend());
    for (int i = 0; i < m_rows.size(); ++i) {
        const Row& row = m_rows.at(i);
        if ((row.kind == Row::Entry && changedSet.contains(row.recording)) ||
            (row.kind == Row::Meter && renamed.contains(row.barcode)))
            rowChanged(i);
    }
}

// The search text is kept, so the next listing is filtered by it. Emptying m_hourOffsets makes
// localDay() ask the time zone afresh.
void ArchiveRows::clear()
{
    beginResetModel();
    m_store.clear();
    m_index.clear();
    m_hourOffsets.clear();
    m_order.clear();
    m_meters.clear();
    m_meterMatches.clear();
    m_rows.clear();
    m_shown = 0;
    endResetModel();
}

void ArchiveRows::setSearch(const QString& text)
{
    const QString search = text.trimmed();
    if (search == m_search)
        return;
    // A longer text finds only among what the shorter one found.
    const bool narrower = !m_search.isEmpty() && search.contains(m_search, Qt::CaseInsensitive);
    m_search = search;
    m_meterMatches.clear();
    for (int i : qAsConst(m_order)) {
        Recording& recording = m_store[i];
        // Going from "lab" to "lab 2", a recording that "lab" did not find is skipped. Any other
        // change of the text tests every listed recording.
        if (!narrower || recording.matches)
            recording.matches = matches(recording);
    }
    QVector<Row> rows = buildRows();
    beginResetModel();
    m_rows = std::move(rows);
    endResetModel();
}

void ArchiveRows::update(const ArchivedRecording& archived)
{
    auto found = m_index.constFind(archived.id);
    if (found == m_index.cend() || !m_store.at(*found).listed)
        return; // the next listing brings it
    Recording& kept = m_store[*found];
    kept.site = archived.site;
    kept.operatorName = archived.operatorName;
    kept.note = archived.note;
    kept.isPublic = archived.isPublic;
    const bool matched = kept.matches;
    kept.matches = matches(kept);
    // The recording enters or leaves the view. An inserted row is read afresh, so no further
    // signal is needed.
    if (kept.matches != matched) {
        apply(buildRows());
        return;
    }
    const int row = rowOf(archived.id);
    if (row >= 0)
        rowChanged(row, {SiteRole, OperatorRole, NoteRole});
}

void ArchiveRows::updateMeter(const ArchiveMeter& meter)
{
    // Must be asked before the new name goes in, because the comparison below needs the answer for
    // the old one.
    const bool wasFound = meterFound(meter.barcode);
    m_meters.insert(meter.barcode, meter);
    m_meterMatches.remove(meter.barcode);
    if (!m_search.isEmpty()) {
        if (meterFound(meter.barcode) != wasFound) {
            for (int i : qAsConst(m_order))
                if (m_store.at(i).barcode == meter.barcode)
                    m_store[i].matches = matches(m_store.at(i));
            apply(buildRows());
        }
    }
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == Row::Meter && m_rows.at(i).barcode == meter.barcode)
            rowChanged(i, {NameRole, CalibratedRole, TitleRole});
}

void ArchiveRows::chosenChanged(const QString& id)
{
    const int row = rowOf(id);
    if (row >= 0)
        rowChanged(row, {ChosenRole});
}

void ArchiveRows::allChosenChanged()
{
    // Without rows there is no first or last index to signal.
    if (!m_rows.isEmpty())
        emit dataChanged(index(0), index(m_rows.size() - 1), {ChosenRole});
}

// Null for an unknown id and for one left over from an earlier listing. The pointer leads into
// m_store, so do not keep it across setListing() or clear().
const ArchiveRows::Recording* ArchiveRows::recording(const QString& id) const
{
    auto found = m_index.constFind(id);
    if (found == m_index.cend() || !m_store.at(*found).listed)
        return nullptr;
    return &m_store.at(*found);
}

// Visits in the listing's order, not the order of the rows. The loop runs over m_order itself, so
// visit must not call setListing() or clear().
void ArchiveRows::forEach(const std::function<void(const Recording&)>& visit, bool shownOnly) const
{
    for (int i : m_order) {
        const Recording& recording = m_store.at(i);
        if (!shownOnly || recording.matches)
            visit(recording);
    }
}

// Gives -1 also for a recording that the search hides. Searches the rows one by one, as positions
// in the store say nothing about row numbers.
int ArchiveRows::rowOf(const QString& id) const
{
    auto found = m_index.constFind(id);
    if (found == m_index.cend())
        return -1;
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).kind == Row::Entry && m_rows.at(i).recording == *found)
            return i;
    return -1;
}

// Meters come in the order of their first matching recording, and one without a match gets no
// heading. Nothing is sorted: a day heading is added whenever the day differs from the previous
// recording's, so a meter's recordings of one day must follow each other in the listing. For A on
// day 5, B on day 5, A on day 4 the rows are A, day 5, recording, day 4, recording, B, day 5,
// recording. Also sets m_shown, which counts recordings without headings: 3 here.
QVector<ArchiveRows::Row> ArchiveRows::buildRows()
{
    QVector<quint32> meterOrder;
    QHash<quint32, int> slotOf;
    QVector<QVector<int>> byMeter;
    for (int i : m_order) {
        const Recording& recording = m_store.at(i);
        if (!recording.matches)
            continue;
        auto slot = slotOf.constFind(recording.barcode);
        if (slot == slotOf.cend()) {
            slot = slotOf.insert(recording.barcode, byMeter.size());
            meterOrder.append(recording.barcode);
            byMeter.append(QVector<int>());
        }
        byMeter[*slot].append(i);
    }
    QVector<Row> rows;
    int shown = 0;
    for (int m = 0; m < meterOrder.size(); ++m) {
        const quint32 barcode = meterOrder.at(m);
        rows.append(Row{Row::Meter, 0, barcode, -1});
        bool first = true;
        qint32 day = 0;
        for (int i : byMeter.at(m)) {
            const Recording& recording = m_store.at(i);
            const qint32 recordingDay = recording.timed ? recording.day : 0;
            // Without first, a meter starting with untimed recordings would lack their heading,
            // because their day 0 equals the initial value.
            if (first || recordingDay != day) {
                first = false;
                day = recordingDay;
                rows.append(Row{Row::Day, day, barcode, -1});
            }
            rows.append(Row{Row::Entry, day, barcode, i});
            ++shown;
        }
    }
    m_shown = shown;
    return rows;
}

// Keeps the rows that old and new share at the start and at the end, and replaces what lies
// between. From M, D, a, b to M, D, c, a, b the prefix is 2 and the suffix 2, so one row is
// inserted at 2 and none removed.
void ArchiveRows::apply(QVector<Row> rows)
{
    const int oldSize = m_rows.size();
    const int newSize = rows.size();
    int prefix = 0;
    while (prefix < oldSize && prefix < newSize && m_rows.at(prefix) == rows.at(prefix))
        ++prefix;
    int suffix = 0;
    // The suffix stops where the prefix ended, so no row counts twice. From x, x to x, x, x the
    // prefix is 2 and the suffix 0; an unbounded suffix of 2 would make removed -2.
    while (suffix < oldSize - prefix && suffix < newSize - prefix &&
           m_rows.at(oldSize - 1 - suffix) == rows.at(newSize - 1 - suffix))
        ++suffix;
    if (prefix == oldSize && prefix == newSize)
        return;
    // Nothing in common, so a reset replaces the lot. When one side is empty, a plain insertion or
    // removal below does it.
    if (prefix + suffix == 0 && oldSize > 0 && newSize > 0) {
        beginResetModel();
        m_rows = std::move(rows);
        endResetModel();
        return;
    }
    const int removed = oldSize - prefix - suffix;
    const int inserted = newSize - prefix - suffix;
    if (removed > 0) {
        beginRemoveRows(QModelIndex(), prefix, prefix + removed - 1);
        m_rows.remove(prefix, removed);
        endRemoveRows();
    }
    if (inserted > 0) {
        beginInsertRows(QModelIndex(), prefix, prefix + inserted - 1);
        // Makes room with blank rows, which are filled before endInsertRows() lets the view read
        // them.
        m_rows.insert(prefix, inserted, Row());
        std::copy(rows.cbegin() + prefix, rows.cbegin() + prefix + inserted,
                  m_rows.begin() + prefix);
        endInsertRows();
    }
}

void ArchiveRows::rowChanged(int row, const QVector<int>& roles)
{
    emit dataChanged(index(row), index(row), roles);
}
