// SPDX-License-Identifier: GPL-3.0-or-later
// Teaches ThreadSanitizer the ordering that Qt's own locks and threads give, for test programs
// built with KORVANE_SANITIZE=thread. Linked into every test program of such a build, ahead of
// Qt itself, so that the calls our code makes into these exported Qt functions reach the
// definitions below first; each one calls Qt's own definition and tells the sanitizer what it
// did.
//
// Why: Debian's Qt is not built with the sanitizer. QMutex is a futex lock inside Qt, so the
// sanitizer sees neither its unlock nor a contended lock, and a QThread ends without a join the
// sanitizer could see. It would then report every piece of state guarded by a QMutex, and every
// object freed after QThread::wait(), as a race. With these annotations it sees exactly the
// ordering the locks give, no more: a real race (state touched outside its lock) is still
// reported.
//
// Only calls that cross into Qt through the dynamic linker are seen; Qt's calls inside its own
// library are not. Its event queue gets an annotation of its own: posting to it (a signal
// emitted on a worker thread) and taking from it (an event delivered on the main thread) are
// ordered by the queue's lock inside Qt.

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>
#include <QMutex>
#include <QThread>
#include <QVariant>
#include <QWaitCondition>
#include <qtestsupport_core.h>

#include <sanitizer/tsan_interface.h>

#include <dlfcn.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <unordered_map>

namespace {

// Qt's own definition of a function that this file replaces.
template<class F> F qtDefinition(const char* mangledName)
{
    void* symbol = dlvsym(RTLD_NEXT, mangledName, "Qt_5");
    if (!symbol)
        symbol = dlsym(RTLD_NEXT, mangledName);
    if (!symbol) {
        std::fprintf(stderr, "TsanQtSync: Qt's %s not found\n", mangledName);
        std::abort();
    }
    return reinterpret_cast<F>(symbol);
}

const char* const FinishHookProperty = "_korvane_tsan_finish_hook";

} // namespace

// --- QMutex ------------------------------------------------------------------------------------
// QMutexLocker locks through QBasicMutex::lock() (inline: an atomic the sanitizer sees, or
// lockInternal() when contended) and unlocks through QMutex::unlock(). The mutex's address is
// the synchronisation object, as it is for its atomic fast path.

void QMutex::lock() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtDefinition<void (*)(QMutex*)>("_ZN6QMutex4lockEv");
    real(this);
    __tsan_acquire(this);
}

bool QMutex::tryLock(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real = qtDefinition<bool (*)(QMutex*, int)>("_ZN6QMutex7tryLockEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QMutex::unlock() noexcept
{
    static const auto real = qtDefinition<void (*)(QMutex*)>("_ZN6QMutex6unlockEv");
    __tsan_release(this);
    real(this);
}

void QBasicMutex::lockInternal() QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real =
        qtDefinition<void (*)(QBasicMutex*)>("_ZN11QBasicMutex12lockInternalEv");
    real(this);
    __tsan_acquire(this);
}

bool QBasicMutex::lockInternal(int timeout) QT_MUTEX_LOCK_NOEXCEPT
{
    static const auto real =
        qtDefinition<bool (*)(QBasicMutex*, int)>("_ZN11QBasicMutex12lockInternalEi");
    const bool locked = real(this, timeout);
    if (locked)
        __tsan_acquire(this);
    return locked;
}

void QBasicMutex::unlockInternal() noexcept
{
    static const auto real =
        qtDefinition<void (*)(QBasicMutex*)>("_ZN11QBasicMutex14unlockInternalEv");
    __tsan_release(this);
    real(this);
}

// --- QWaitCondition ----------------------------------------------------------------------------
// The wait unlocks the mutex and locks it again inside Qt.

bool QWaitCondition::wait(QMutex* lockedMutex, QDeadlineTimer deadline)
{
    static const auto real = qtDefinition<bool (*)(QWaitCondition*, QMutex*, QDeadlineTimer)>(
        "_ZN14QWaitCondition4waitEP6QMutex14QDeadlineTimer");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, deadline);
    __tsan_acquire(lockedMutex);
    return woken;
}

bool QWaitCondition::wait(QMutex* lockedMutex, unsigned long time)
{
    static const auto real = qtDefinition<bool (*)(QWaitCondition*, QMutex*, unsigned long)>(
        "_ZN14QWaitCondition4waitEP6QMutexm");
    __tsan_release(lockedMutex);
    const bool woken = real(this, lockedMutex, time);
    __tsan_acquire(lockedMutex);
    return woken;
}

// --- QThread ---------------------------------------------------------------------------------
// A QThread ends without a join: after run() it emits finished(), signals its own wait condition
// and exits, and wait() returns once it has seen the end, or at once if the thread ended long
// before. To give the sanitizer the order that wait() stands for, every thread started here
// notes its exit (a thread_local destructor, which runs after all of Qt's ending work on that
// thread) under a mutex the sanitizer sees, and wait() returns only once that note is there.

namespace {

struct ThreadEnds
{
    std::mutex lock;
    std::condition_variable exited;
    std::unordered_map<const QThread*, bool> running; // started here; true until it has exited
};

ThreadEnds& threadEnds()
{
    static ThreadEnds ends;
    return ends;
}

// Lives on the ending thread; destroyed as the thread exits.
struct ExitNote
{
    const QThread* thread = nullptr;
    ~ExitNote()
    {
        if (!thread)
            return;
        ThreadEnds& ends = threadEnds();
        std::lock_guard<std::mutex> guard(ends.lock);
        ends.running[thread] = false;
        ends.exited.notify_all();
    }
};

} // namespace

void QThread::start(Priority priority)
{
    static const auto real =
        qtDefinition<void (*)(QThread*, Priority)>("_ZN7QThread5startENS_8PriorityE");
    {
        ThreadEnds& ends = threadEnds();
        std::lock_guard<std::mutex> guard(ends.lock);
        ends.running[this] = true;
    }
    if (!property(FinishHookProperty).toBool()) {
        setProperty(FinishHookProperty, true);
        const QThread* thread = this;
        QObject::connect(
            this, &QThread::finished, this,
            [thread] {
                thread_local ExitNote note;
                note.thread = thread;
            },
            Qt::DirectConnection);
    }
    real(this, priority);
}

namespace {

// After Qt's wait() has seen the thread end: waits (briefly) for its exit note.
void awaitExitNote(const QThread* thread)
{
    ThreadEnds& ends = threadEnds();
    std::unique_lock<std::mutex> guard(ends.lock);
    const auto it = ends.running.find(thread);
    if (it == ends.running.end())
        return; // never started here
    ends.exited.wait_for(guard, std::chrono::seconds(10), [&] { return !ends.running[thread]; });
    ends.running.erase(thread);
}

} // namespace

bool QThread::wait(QDeadlineTimer deadline)
{
    static const auto real =
        qtDefinition<bool (*)(QThread*, QDeadlineTimer)>("_ZN7QThread4waitE14QDeadlineTimer");
    const bool ended = real(this, deadline);
    if (ended)
        awaitExitNote(this);
    return ended;
}

bool QThread::wait(unsigned long time)
{
    static const auto real = qtDefinition<bool (*)(QThread*, unsigned long)>("_ZN7QThread4waitEm");
    const bool ended = real(this, time);
    if (ended)
        awaitExitNote(this);
    return ended;
}

// --- The main thread's event queue -------------------------------------------------------------
// A signal emitted on another thread reaches the main thread's receivers as an event posted
// under the queue's lock; the main thread delivers it after taking it from the queue under the
// same lock, and removes delivered and orphaned events from it. Both sides are annotated as users
// of one lock: an emission off the main thread, the main thread's ways into the queue
// (processEvents, sendPostedEvents, an event loop) and each event it delivers (through an
// application-wide event filter, which sees each event before its receiver does).

namespace {

char eventQueue; // stands for the main thread's event queue and its lock

bool isOffMainThread()
{
    const QCoreApplication* application = QCoreApplication::instance();
    return !application || QThread::currentThread() != application->thread();
}

// The queue is used like a mutex-guarded list from both sides: whoever touches it first is
// ordered before whoever touches it next.
struct QueueUse
{
    explicit QueueUse(bool active = true) : m_active(active)
    {
        if (m_active)
            __tsan_acquire(&eventQueue);
    }
    ~QueueUse()
    {
        if (m_active)
            __tsan_release(&eventQueue);
    }
    QueueUse(const QueueUse&) = delete;
    QueueUse& operator=(const QueueUse&) = delete;

private:
    bool m_active;
};

// Emissions off the main thread under way: each posts its events inside Qt and only then says
// so (QueueUse's release). The main thread, about to deliver an event, waits for those under
// way to finish first (briefly: an emission that waits for the main thread itself is let be),
// so that the release it acquires is the one that follows the posting.
std::atomic<int> emissionsUnderWay{0};

struct Emission
{
    explicit Emission(bool active) : m_active(active)
    {
        if (m_active) {
            emissionsUnderWay.fetch_add(1);
            __tsan_acquire(&eventQueue);
        }
    }
    ~Emission()
    {
        if (m_active) {
            __tsan_release(&eventQueue);
            emissionsUnderWay.fetch_sub(1);
        }
    }
    Emission(const Emission&) = delete;
    Emission& operator=(const Emission&) = delete;

private:
    bool m_active;
};

void awaitEmissions()
{
    const QDeadlineTimer deadline(100);
    while (emissionsUnderWay.load() != 0 && !deadline.hasExpired())
        QThread::yieldCurrentThread();
}

class DeliveryNote : public QObject
{
public:
    using QObject::QObject;
    bool eventFilter(QObject*, QEvent*) override
    {
        awaitEmissions();
        QueueUse use;
        return false;
    }
};

void installDeliveryNote()
{
    QCoreApplication* application = QCoreApplication::instance();
    application->installEventFilter(new DeliveryNote(application));
}

} // namespace

Q_COREAPP_STARTUP_FUNCTION(installDeliveryNote)

void QMetaObject::activate(QObject* sender, const QMetaObject* meta, int localSignalIndex,
                           void** arguments)
{
    static const auto real = qtDefinition<void (*)(QObject*, const QMetaObject*, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectPKS_iPPv");
    Emission emission(isOffMainThread());
    real(sender, meta, localSignalIndex, arguments);
}

void QMetaObject::activate(QObject* sender, int signalOffset, int localSignalIndex,
                           void** arguments)
{
    static const auto real = qtDefinition<void (*)(QObject*, int, int, void**)>(
        "_ZN11QMetaObject8activateEP7QObjectiiPPv");
    Emission emission(isOffMainThread());
    real(sender, signalOffset, localSignalIndex, arguments);
}

void QCoreApplication::sendPostedEvents(QObject* receiver, int eventType)
{
    static const auto real =
        qtDefinition<void (*)(QObject*, int)>("_ZN16QCoreApplication16sendPostedEventsEP7QObjecti");
    QueueUse use;
    real(receiver, eventType);
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags)
{
    static const auto real = qtDefinition<void (*)(QEventLoop::ProcessEventsFlags)>(
        "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEE");
    QueueUse use;
    real(flags);
}

void QCoreApplication::processEvents(QEventLoop::ProcessEventsFlags flags, int maxTime)
{
    static const auto real = qtDefinition<void (*)(QEventLoop::ProcessEventsFlags, int)>(
        "_ZN16QCoreApplication13processEventsE6QFlagsIN10QEventLoop17ProcessEventsFlagEEi");
    QueueUse use;
    real(flags, maxTime);
}

bool QEventLoop::processEvents(ProcessEventsFlags flags)
{
    static const auto real = qtDefinition<bool (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEE");
    QueueUse use;
    return real(this, flags);
}

void QEventLoop::processEvents(ProcessEventsFlags flags, int maxTime)
{
    static const auto real = qtDefinition<void (*)(QEventLoop*, ProcessEventsFlags, int)>(
        "_ZN10QEventLoop13processEventsE6QFlagsINS_17ProcessEventsFlagEEi");
    QueueUse use;
    real(this, flags, maxTime);
}

int QEventLoop::exec(ProcessEventsFlags flags)
{
    static const auto real = qtDefinition<int (*)(QEventLoop*, ProcessEventsFlags)>(
        "_ZN10QEventLoop4execE6QFlagsINS_17ProcessEventsFlagEE");
    QueueUse use;
    return real(this, flags);
}

// Destroying an object removes its pending events from the queue, inside Qt. Declared by their
// symbol names: a destructor of QObject cannot be defined again in C++ itself.
extern "C" void _ZN7QObjectD2Ev(QObject* object)
{
    static const auto real = qtDefinition<void (*)(QObject*)>("_ZN7QObjectD2Ev");
    QueueUse use;
    real(object);
}

extern "C" void _ZN7QObjectD1Ev(QObject* object)
{
    static const auto real = qtDefinition<void (*)(QObject*)>("_ZN7QObjectD1Ev");
    QueueUse use;
    real(object);
}

// QTest::qWait (behind the QTRY_ macros) spins the queue from inside Qt.
void QTest::qWait(int milliseconds)
{
    static const auto real = qtDefinition<void (*)(int)>("_ZN5QTest5qWaitEi");
    QueueUse use;
    real(milliseconds);
}
