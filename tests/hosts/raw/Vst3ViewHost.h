#pragma once

#include "Vst3Host.h"

#include "pluginterfaces/gui/iplugview.h"
#include "pluginterfaces/gui/iplugviewcontentscalesupport.h"

#include <vector>

// The host's side of a plug-in's view on Linux: an X window to embed it in, the run loop the
// plug-in registers its file descriptors and timers with, and the frame it asks to resize. The
// plug-in's messages and timers run only while the loop runs, on the host's thread, as in a host.
namespace rawvst3
{
class RunLoop final : public Linux::IRunLoop
{
public:
    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API registerEventHandler (Linux::IEventHandler* handler, Linux::FileDescriptor fd) override;
    tresult PLUGIN_API unregisterEventHandler (Linux::IEventHandler* handler) override;
    tresult PLUGIN_API registerTimer (Linux::ITimerHandler* handler, Linux::TimerInterval milliseconds) override;
    tresult PLUGIN_API unregisterTimer (Linux::ITimerHandler* handler) override;

    // Serves the registered descriptors and timers for this long.
    void run (int milliseconds);

    std::size_t registrations() const { return handlers.size() + timers.size(); }

private:
    struct Handler
    {
        Linux::IEventHandler* handler;
        Linux::FileDescriptor fd;
    };
    struct Timer
    {
        Linux::ITimerHandler* handler;
        long long interval, due;
    };
    std::vector<Handler> handlers;
    std::vector<Timer> timers;
};

// A top-level X window on the display the environment names; the program stops if there is none.
class HostWindow
{
public:
    HostWindow (int width, int height);
    ~HostWindow();

    HostWindow (const HostWindow&) = delete;
    HostWindow& operator= (const HostWindow&) = delete;

    void* parent() const { return reinterpret_cast<void*> (window); }
    int childWindows() const;   // the windows embedded in it
    void resize (int width, int height);

private:
    // Xlib's types, kept out of this header: its macros clash with other libraries' names.
    void* display = nullptr;
    unsigned long window = 0;
};
// Resizes the host's window as asked, then tells the view its new size, as hosts do.
class Frame final : public IPlugFrame
{
public:
    Frame (RunLoop& loop, HostWindow& window) : runLoop (loop), hostWindow (window) {}

    tresult PLUGIN_API queryInterface (const TUID wanted, void** object) override;
    uint32 PLUGIN_API addRef() override { return 1; }
    uint32 PLUGIN_API release() override { return 1; }

    tresult PLUGIN_API resizeView (IPlugView* view, ViewRect* newSize) override;

    std::vector<ViewRect> requests;

private:
    RunLoop& runLoop;
    HostWindow& hostWindow;
};

}   // namespace rawvst3
