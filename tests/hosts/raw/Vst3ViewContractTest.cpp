#include "ContractSignals.h"
#include "Vst3ViewHost.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <limits>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

// The built VST3 bundle's editor embedded in an X window by a host of our own: the view's sizes
// and content scale as hosts send them, and every order in which a host may close a project with
// the editor open. ctest runs each test in a process of its own on a virtual display, and all of
// them again under valgrind, where a read of freed memory fails them.
namespace
{
using namespace Steinberg;

// The editor's limits at a content scale of 1.
constexpr int minimumWidth = 1000, minimumHeight = 563, maximumWidth = 1672, maximumHeight = 941;
constexpr int runMilliseconds = 250;   // several of the editor's and the meters' timer periods

ViewRect sizeOf (IPlugView& view)
{
    ViewRect size {};
    view.getSize (&size);
    return size;
}

bool withinLimits (const ViewRect& r, double scale = 1.0)
{
    const auto w = r.getWidth(), h = r.getHeight();
    return w >= std::floor (minimumWidth * scale) && w <= std::ceil (maximumWidth * scale) && h >= std::floor (minimumHeight * scale)
           && h <= std::ceil (maximumHeight * scale);
}

std::string describe (const ViewRect& r)
{
    return std::to_string (r.left) + "," + std::to_string (r.top) + " " + std::to_string (r.getWidth()) + " x " + std::to_string (r.getHeight());
}

// An instance running on a little audio (so the meters have something to show), with its editor
// embedded in a host window and the host's loop run once.
struct OpenEditor
{
    std::unique_ptr<rawvst3::Plugin> plugin = std::make_unique<rawvst3::Plugin> (VELMOR_VST3_MODULE);
    rawvst3::HostWindow window { 1338, 753 };
    rawvst3::RunLoop loop;
    rawvst3::Frame frame { loop, window };
    IPlugView* view = nullptr;

    OpenEditor()
    {
        plugin->setup (48000.0, 512);
        plugin->activate();
        auto audio = rawhost::testSignal (512);
        float* io[] = { audio.left.data(), audio.right.data() };
        plugin->process (io, io, 512);

        view = plugin->controller->createView (Vst::ViewType::kEditor);
        if (view == nullptr)
            return;
        view->setFrame (&frame);
        attached = view->attached (window.parent(), kPlatformTypeX11EmbedWindowID) == kResultTrue;
        loop.run (runMilliseconds);
    }

    ~OpenEditor()
    {
        if (view != nullptr)
        {
            if (attached)
                view->removed();
            view->release();
        }
    }

    IPlugViewContentScaleSupport* scaling()
    {
        return rawvst3::queryInterface<IPlugViewContentScaleSupport> (view, IPlugViewContentScaleSupport_iid);
    }

    bool attached = false;
};

TEST (View, EmbedsInTheHostsWindowAndRunsOnTheHostsLoop)
{
    OpenEditor editor;
    ASSERT_NE (editor.view, nullptr);
    EXPECT_EQ (editor.view->isPlatformTypeSupported (kPlatformTypeX11EmbedWindowID), kResultTrue);
    EXPECT_NE (editor.view->isPlatformTypeSupported ("HWND"), kResultTrue);
    ASSERT_TRUE (editor.attached);

    EXPECT_GE (editor.window.childWindows(), 1);
    EXPECT_GT (editor.loop.registrations(), 0u);   // the plug-in's messages run on our loop
    EXPECT_TRUE (withinLimits (sizeOf (*editor.view))) << describe (sizeOf (*editor.view));
    EXPECT_EQ (editor.view->canResize(), kResultTrue);
    for (const auto& request : editor.frame.requests)
        EXPECT_TRUE (withinLimits (request)) << describe (request);

    // A second editor while one is open is not offered.
    auto* second = editor.plugin->controller->createView (Vst::ViewType::kEditor);
    EXPECT_EQ (second, nullptr);
    if (second != nullptr)
        second->release();

    EXPECT_EQ (editor.view->removed(), kResultOk);
    editor.attached = false;
    editor.view->release();
    editor.view = nullptr;
    EXPECT_EQ (editor.loop.registrations(), 0u);   // nothing of the view is left on the host's loop
}

// What a host asks of the view's size, in any order, each answer checked against the editor's
// limits; refused content scales leave the size as it was.
TEST (View, SizesAndContentScalesAsHostsSendThem)
{
    OpenEditor editor;
    ASSERT_TRUE (editor.attached);
    auto& view = *editor.view;
    auto* scaling = editor.scaling();
    ASSERT_NE (scaling, nullptr);
    auto opened = sizeOf (view);

    // Constraints: any rectangle comes back within the limits, in the editor's proportions.
    const ViewRect asked[] = { { 0, 0, 1338, 753 }, { 0, 0, 2000, 2000 }, { 0, 0, 10, 10 }, { 0, 0, 0, 0 }, { 0, 0, -5, -5 }, { 100, 100, 50, 50 }, { 0, 0, INT_MAX, INT_MAX }, { 0, 0, 1200, 100 }, { 0, 0, 100, 900 }, { INT_MIN / 2, INT_MIN / 2, INT_MAX / 2, INT_MAX / 2 } };
    for (auto r : asked)
    {
        const auto before = r;
        EXPECT_EQ (view.checkSizeConstraint (&r), kResultTrue) << describe (before);
        EXPECT_TRUE (withinLimits (r)) << describe (before) << " became " << describe (r);
        EXPECT_NEAR ((double) r.getWidth() / r.getHeight(), 1672.0 / 941.0, 0.01) << describe (before) << " became " << describe (r);
    }
    EXPECT_NE (view.checkSizeConstraint (nullptr), kResultTrue);
    EXPECT_NE (view.onSize (nullptr), kResultTrue);
    EXPECT_NE (view.getSize (nullptr), kResultTrue);

    // A size the host settles on is the view's, as near as the editor's limits allow; any other
    // size leaves the view within them, and the settled size then gives the same view again.
    ViewRect settled { 0, 0, 1200, 675 };
    EXPECT_EQ (view.onSize (&settled), kResultTrue);
    editor.loop.run (50);
    const auto settledView = sizeOf (view);
    EXPECT_NEAR (settledView.getWidth(), 1200, 2);
    EXPECT_NEAR (settledView.getHeight(), 675, 2);
    for (auto odd : { ViewRect { 0, 0, 0, 0 }, ViewRect { 0, 0, -100, -100 }, ViewRect { 0, 0, 1, 1 }, ViewRect { 0, 0, 30000, 30000 },
                      ViewRect { 0, 0, INT_MAX, INT_MAX }, ViewRect { 50, 50, 1250, 2000 } })
    {
        const auto named = odd;
        EXPECT_EQ (view.onSize (&odd), kResultTrue) << describe (named);
        editor.loop.run (50);
        EXPECT_TRUE (withinLimits (sizeOf (view))) << describe (named) << " gave " << describe (sizeOf (view));
    }
    view.onSize (&settled);
    editor.loop.run (50);
    EXPECT_EQ (sizeOf (view).getWidth(), settledView.getWidth());
    EXPECT_EQ (sizeOf (view).getHeight(), settledView.getHeight());

    view.onSize (&opened);
    editor.loop.run (50);
    const auto before = sizeOf (view);
    EXPECT_TRUE (withinLimits (before)) << describe (before);

    // Content scales: nonsensical factors are refused and change nothing.
    for (const auto factor : { 0.0f, -1.0f, -0.0f, std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                               -std::numeric_limits<float>::infinity(), 1e30f, 1e-30f })
    {
        EXPECT_EQ (scaling->setContentScaleFactor (factor), kResultFalse) << factor;
        editor.loop.run (20);
        EXPECT_EQ (sizeOf (view).getWidth(), before.getWidth()) << factor;
        EXPECT_EQ (sizeOf (view).getHeight(), before.getHeight()) << factor;
    }

    // Display scales: the view grows with the factor, and 1 brings back the size it had.
    for (const auto factor : { 2.0f, 1.5f, 1.25f, 3.0f, 0.75f })
    {
        const auto framesAsked = editor.frame.requests.size();
        EXPECT_EQ (scaling->setContentScaleFactor (factor), kResultTrue) << factor;
        editor.loop.run (20);
        const auto scaled = sizeOf (view);
        EXPECT_NEAR (scaled.getWidth(), (double) before.getWidth() * factor, 2.0) << factor;
        EXPECT_NEAR (scaled.getHeight(), (double) before.getHeight() * factor, 2.0) << factor;
        EXPECT_GT (editor.frame.requests.size(), framesAsked) << factor;
        EXPECT_TRUE (withinLimits (editor.frame.requests.back(), factor)) << describe (editor.frame.requests.back());

        EXPECT_EQ (scaling->setContentScaleFactor (1.0f), kResultTrue);
        editor.loop.run (20);
        EXPECT_EQ (sizeOf (view).getWidth(), before.getWidth()) << "after " << factor;
        EXPECT_EQ (sizeOf (view).getHeight(), before.getHeight()) << "after " << factor;
    }
    scaling->release();
}

// One thing a host does while closing a project, between which its loop runs on.
enum class Step
{
    clearFrame,
    removeView,
    attachView,
    releaseView,
    terminateComponent,
    releaseComponent,
    terminateController,
    releaseController,
};

struct ClosingOrder
{
    const char* name;
    std::vector<Step> steps;
};

void PrintTo (const ClosingOrder& order, std::ostream* out) { *out << order.name; }

class ClosingWithTheEditorOpen : public testing::TestWithParam<ClosingOrder>
{
};

// Nothing reads freed memory (valgrind), the view answers every later call, and once the view has
// gone nothing of it is left on the host's loop.
TEST_P (ClosingWithTheEditorOpen, LeavesNothingBehind)
{
    OpenEditor editor;
    ASSERT_TRUE (editor.attached);
    auto& plugin = *editor.plugin;
    auto* scaling = editor.scaling();

    auto callEverything = [&] {
        if (editor.view == nullptr)
            return;
        sizeOf (*editor.view);
        ViewRect r { 0, 0, 1200, 675 };
        editor.view->checkSizeConstraint (&r);
        editor.view->onSize (&r);
        editor.view->canResize();
        editor.view->onFocus (true);
        scaling->setContentScaleFactor (1.5f);
        scaling->setContentScaleFactor (1.0f);
    };

    for (const auto step : GetParam().steps)
    {
        switch (step)
        {
            case Step::clearFrame: EXPECT_EQ (editor.view->setFrame (nullptr), kResultOk); break;
            case Step::removeView:
                EXPECT_EQ (editor.view->removed(), kResultOk);
                editor.attached = false;
                break;
            case Step::attachView:
                editor.attached = editor.view->attached (editor.window.parent(), kPlatformTypeX11EmbedWindowID) == kResultTrue;
                EXPECT_TRUE (editor.attached);
                break;
            case Step::releaseView:
                scaling->release();
                scaling = nullptr;
                editor.view->release();
                editor.view = nullptr;
                editor.attached = false;
                break;
            case Step::terminateComponent: plugin.terminateComponent(); break;
            case Step::releaseComponent: plugin.releaseComponent(); break;
            case Step::terminateController: plugin.terminateController(); break;
            case Step::releaseController: plugin.releaseController(); break;
        }
        editor.loop.run (runMilliseconds);
        callEverything();
        editor.loop.run (50);
    }

    ASSERT_EQ (editor.view, nullptr) << "each order ends with the view released";
    EXPECT_EQ (editor.loop.registrations(), 0u);
    editor.plugin.reset();
    editor.loop.run (50);
}

using S = Step;
INSTANTIATE_TEST_SUITE_P (
    Vst3, ClosingWithTheEditorOpen,
    testing::Values (
        ClosingOrder { "ViewFirst", { S::removeView, S::releaseView, S::terminateController, S::terminateComponent, S::releaseController, S::releaseComponent } },
        ClosingOrder { "ComponentFirst", { S::terminateComponent, S::releaseComponent, S::removeView, S::releaseView, S::terminateController, S::releaseController } },
        ClosingOrder { "ComponentAndControllerFirst", { S::terminateComponent, S::releaseComponent, S::terminateController, S::releaseController, S::removeView, S::releaseView } },
        ClosingOrder { "ControllerTerminatedFirst", { S::terminateController, S::removeView, S::releaseView, S::releaseController, S::terminateComponent, S::releaseComponent } },
        ClosingOrder { "ViewReleasedAfterTheControllerIsTerminated", { S::removeView, S::terminateController, S::terminateComponent, S::releaseView, S::releaseController, S::releaseComponent } },
        ClosingOrder { "ViewReleasedWhileAttached", { S::terminateComponent, S::terminateController, S::releaseComponent, S::releaseController, S::releaseView } },
        ClosingOrder { "FrameClearedBeforeTheViewIsRemoved", { S::clearFrame, S::removeView, S::releaseView, S::terminateController, S::terminateComponent, S::releaseController, S::releaseComponent } },
        ClosingOrder { "ReattachedAfterEverythingElseWent", { S::terminateComponent, S::releaseComponent, S::terminateController, S::releaseController, S::removeView, S::attachView, S::removeView, S::releaseView } }),
    [] (const auto& row) { return std::string (row.param.name); });
}   // namespace
