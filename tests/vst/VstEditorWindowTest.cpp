// Opens the plug-in's editor through the VST module inside a host window on an X display, takes a
// screenshot of the window and closes everything again. Runs under Xvfb through run-under-xvfb.sh.

#include "TWVstPlugin.h"

#include <gtest/gtest.h>
#include <juce_graphics/juce_graphics.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <chrono>
#include <cstdlib>
#include <set>
#include <thread>

namespace
{
std::string artifactsDir()
{
    const char* env = std::getenv("TW_ARTIFACTS_DIR");
    juce::File dir(env != nullptr && *env != 0 ? env : "/tmp/tw_artifacts");
    dir.createDirectory();
    return dir.getFullPathName().toStdString();
}

juce::Image grabWindow(Display* display, Window window, int width, int height)
{
    juce::Image image(juce::Image::RGB, width, height, true);
    XImage* shot = XGetImage(display, window, 0, 0, static_cast<unsigned>(width),
                             static_cast<unsigned>(height), AllPlanes, ZPixmap);
    if (shot == nullptr)
        return {};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
        {
            const unsigned long p = XGetPixel(shot, x, y);
            image.setPixelAt(x, y,
                             juce::Colour(static_cast<juce::uint8>((p >> 16) & 0xff),
                                          static_cast<juce::uint8>((p >> 8) & 0xff),
                                          static_cast<juce::uint8>(p & 0xff)));
        }
    XDestroyImage(shot);
    return image;
}

void writePng(const juce::Image& image, const std::string& name, int scale)
{
    const juce::File file = juce::File(artifactsDir()).getChildFile(name);
    file.deleteFile();
    juce::FileOutputStream out(file);
    const juce::Image scaled = scale == 1
                                   ? image
                                   : image.rescaled(image.getWidth() * scale, image.getHeight() * scale,
                                                    juce::Graphics::lowResamplingQuality);
    juce::PNGImageFormat().writeImageToStream(scaled, out);
}
} // namespace

TEST(VstEditorWindow, OpensInAHostWindowAndClosesCleanly)
{
    if (std::getenv("DISPLAY") == nullptr)
        GTEST_SKIP() << "needs an X display: run through run-under-xvfb.sh";
    Display* display = XOpenDisplay(nullptr);
    ASSERT_NE(display, nullptr);

    std::string error;
    auto module = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = twvst::TWVstPlugin::create(module, error);
    ASSERT_NE(plugin, nullptr) << error;
    plugin->setSampleRate(44100.0);
    plugin->setBlockSize(512);
    plugin->resume();

    ASSERT_TRUE(plugin->hasFlag(effFlagsHasEditor));
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 96);

    const Window host =
        XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, static_cast<unsigned>(width),
                            static_cast<unsigned>(height), 0, 0, 0);
    XStoreName(display, host, "quorvel-host");
    XMapWindow(display, host);
    XSync(display, False);
    ASSERT_TRUE(plugin->openEditor(reinterpret_cast<void*>(host)));

    // The editor paints on the module's own message thread: wait until the window shows it.
    juce::Image shot;
    std::set<juce::uint32> colours;
    for (int attempt = 0; attempt < 100 && colours.size() < 16; ++attempt)
    {
        plugin->idleEditor();
        XSync(display, False);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        shot = grabWindow(display, host, width, height);
        colours.clear();
        for (int y = 0; y < height && shot.isValid(); y += 2)
            for (int x = 0; x < width; x += 2)
                colours.insert(shot.getPixelAt(x, y).getARGB());
    }
    // A few refresh ticks more, so the dials show the parameters' values.
    for (int tick = 0; tick < 10; ++tick)
    {
        plugin->idleEditor();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    shot = grabWindow(display, host, width, height);
    ASSERT_TRUE(shot.isValid());
    writePng(shot, "vst-editor-window.png", 1);
    writePng(shot, "vst-editor-window-x4.png", 4);
    EXPECT_GE(colours.size(), 16u) << "the editor did not draw into the host window";

    // The masthead's bottom row, drawn recoloured by its label.
    int mastheadPixels = 0;
    for (int x = 0; x < width; ++x)
        mastheadPixels += shot.getPixelAt(x, 31).getARGB() == 0xffaebfcf ? 1 : 0;
    EXPECT_GT(mastheadPixels, width / 2);

    plugin->closeEditor();
    XSync(display, False);
    plugin.reset();
    XDestroyWindow(display, host);
    XCloseDisplay(display);
}
