/*
 * Provides the host's side of a VST3 plug-in view on Linux. A RunLoop keeps the plug-in's
 * registered descriptors and timers in two vectors and serves them only from run(), on the
 * caller's thread. A Frame answers the plug-in's resize requests and also hands out that RunLoop
 * when asked for IRunLoop. A HostWindow wraps an Xlib top-level window. Frame holds references to
 * the RunLoop and HostWindow it was built with, so both must outlive it, and reference counts are
 * fixed at 1, so the host owns all three objects.
 */
#include "Vst3ViewHost.h"

#include <X11/Xlib.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

namespace rawvst3
{
namespace
{
// Reads the steady clock, so values only grow. Only differences matter here: timer deadlines and
// the end of run() are both measured on this clock.
long long nowMilliseconds()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now().time_since_epoch()).count();
}
}   // namespace

tresult PLUGIN_API RunLoop::queryInterface (const TUID wanted, void** object)
{
    // Both identities return the IRunLoop pointer. No reference is added, because addRef is a
    // no-op for this class.
    if (sameIid (wanted, FUnknown_iid) || sameIid (wanted, Linux::IRunLoop_iid))
    {
        *object = static_cast<Linux::IRunLoop*> (this);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API RunLoop::registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd)
{
    // A null handler or negative descriptor is refused. Repeated registrations are each kept as
    // their own entry.
    if (handler == nullptr || fd < 0)
        return kInvalidArgument;
    handlers.push_back ({ handler, fd });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterEventHandler (Linux::IEventHandler* handler)
{
    const auto before = handlers.size();
    // Removes every entry with this handler, so a handler registered on two descriptors loses
    // both. The result is kResultFalse when nothing matched.
    handlers.erase (std::remove_if (handlers.begin(), handlers.end(), [handler] (const Handler& h) { return h.handler == handler; }),
                    handlers.end());
    return handlers.size() < before ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API RunLoop::registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds)
{
    // A zero interval is refused. The first deadline is one interval from now: registered at
    // t=1000 with 50 ms, the timer fires at the first pass at or after 1050.
    if (handler == nullptr || milliseconds == 0)
        return kInvalidArgument;
    timers.push_back ({ handler, (long long) milliseconds, nowMilliseconds() + (long long) milliseconds });
    return kResultTrue;
}

tresult PLUGIN_API RunLoop::unregisterTimer (Linux::ITimerHandler* handler)
{
    const auto before = timers.size();
    timers.erase (std::remove_if (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }),
                  timers.end());
    return timers.size() < before ? kResultTrue : kResultFalse;
}

void RunLoop::run (int milliseconds)
{
    // The loop checks the time only at the top of each pass, so it can overrun the end by up to
    // one 5 ms poll plus whatever the callbacks take.
    const auto end = nowMilliseconds() + milliseconds;
    while (nowMilliseconds() < end)
    {
        // A callback may register or unregister anything: each is looked up again before it is called.
        std::vector<pollfd> fds;
        // The poll set is rebuilt from the current handlers on every pass. With no handlers, poll
        // waits on nothing for 5 ms, which still paces the timers.
        for (const auto& h : handlers)
            fds.push_back ({ h.fd, POLLIN, 0 });
        ::poll (fds.data(), (nfds_t) fds.size(), 5);

        for (const auto& ready : fds)
        {
            // Hang-ups and errors are dispatched as well as readable data, so the plug-in also
            // learns of closed or failed descriptors.
            if ((ready.revents & (POLLIN | POLLHUP | POLLERR)) == 0)
                continue;
            // Looks the descriptor up again, so a handler removed by an earlier callback in this
            // pass is skipped. If two handlers share a descriptor, only the first one found is
            // called.
            const auto h = std::find_if (handlers.begin(), handlers.end(), [&ready] (const Handler& x) { return x.fd == ready.fd; });
            if (h != handlers.end())
                h->handler->onFDIsSet (ready.fd);
        }

        // One reading of the clock serves all timers. Each timer is rescheduled from now, not from
        // its old deadline, so a late timer fires once rather than catching up: a timer due at
        // 1050 with a 50 ms interval, seen at 1063, is next due at 1113.
        const auto now = nowMilliseconds();
        std::vector<Linux::ITimerHandler*> due;
        for (auto& t : timers)
            if (t.due <= now)
            {
                // Handlers are collected first and called afterwards, because a callback that
                // registers or unregisters a timer would change the vector being iterated.
                due.push_back (t.handler);
                t.due = now + t.interval;
            }
        // Only handlers still registered when their turn comes are called.
        for (auto* handler : due)
            if (std::any_of (timers.begin(), timers.end(), [handler] (const Timer& t) { return t.handler == handler; }))
                handler->onTimer();
    }
}

tresult PLUGIN_API Frame::queryInterface (const TUID wanted, void** object)
{
    // The frame also answers for the run loop, handing out its RunLoop member. A plug-in on Linux
    // finds the host's run loop by querying its frame.
    if (sameIid (wanted, FUnknown_iid) || sameIid (wanted, IPlugFrame_iid))
    {
        *object = static_cast<IPlugFrame*> (this);
        return kResultOk;
    }
    if (sameIid (wanted, Linux::IRunLoop_iid))
    {
        *object = static_cast<Linux::IRunLoop*> (&runLoop);
        return kResultOk;
    }
    *object = nullptr;
    return kNoInterface;
}

tresult PLUGIN_API Frame::resizeView (IPlugView* view, ViewRect* newSize)
{
    if (view == nullptr || newSize == nullptr)
        return kInvalidArgument;
    // Every request is recorded, including those whose size is not applied to the window.
    requests.push_back (*newSize);
    const auto width = newSize->getWidth(), height = newSize->getHeight();
    // The X window is resized only for sizes from 1 to 32767 in both directions. The view is told
    // the requested size either way, and the view's own result is returned.
    if (width > 0 && height > 0 && width < 32768 && height < 32768)
    {
        hostWindow.resize (width, height);
    }
    return view->onSize (newSize);
}

namespace
{
// Turns the display pointer that the header keeps as void* back into Xlib's type.
Display* xDisplay (void* display) { return static_cast<Display*> (display); }
}   // namespace

HostWindow::HostWindow (int width, int height)
{
    // A null name opens the display named by the DISPLAY environment variable.
    auto* x = XOpenDisplay (nullptr);
    if (x == nullptr)
    {
        std::fprintf (stderr, "raw VST3 host: no X display\n");
        std::abort();
    }
    display = x;
    // The window has no border and black colours, sits at the root's origin, and has the requested
    // size.
    window = XCreateSimpleWindow (x, DefaultRootWindow (x), 0, 0, (unsigned) width, (unsigned) height, 0, 0, 0);
    XMapWindow (x, window);
    // Waits until the server has mapped the window, so a plug-in can embed into it at once.
    XSync (x, False);
}

HostWindow::~HostWindow()
{
    // The window is destroyed while its display connection is still open, and only then is the
    // connection closed.
    XDestroyWindow (xDisplay (display), window);
    XCloseDisplay (xDisplay (display));
}

void HostWindow::resize (int width, int height)
{
    XResizeWindow (xDisplay (display), window, (unsigned) width, (unsigned) height);
    // Sends the resize to the server without waiting for it to be carried out.
    XFlush (xDisplay (display));
}

int HostWindow::childWindows() const
{
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // A round trip first, so child windows the plug-in has just created or reparented are counted.
    XSync (xDisplay (display), False);
    // A failed query counts as no children.
    if (XQueryTree (xDisplay (display), window, &root, &parent, &children, &count) == 0)
        return 0;
    // The child list is freed, but its count is kept and returned.
    if (children != nullptr)
        XFree (children);
    return (int) count;
}
}   // namespace rawvst3
