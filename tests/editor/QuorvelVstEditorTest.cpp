#include "TWVstPlugin.h"

#include <gtest/gtest.h>

namespace
{
// The built module, loaded as a host loads it: it offers an editor of the product's size.
TEST(VstEditor, ModuleReportsAnEditorOf300By96)
{
    std::string error;
    auto module = twvst::TWVstModule::load(TW_VST_MODULE_PATH, error);
    ASSERT_NE(module, nullptr) << error;
    auto plugin = twvst::TWVstPlugin::create(module, error);
    ASSERT_NE(plugin, nullptr) << error;
    EXPECT_TRUE(plugin->hasFlag(effFlagsHasEditor));
    int width = 0, height = 0;
    ASSERT_TRUE(plugin->editorRect(width, height));
    EXPECT_EQ(width, 300);
    EXPECT_EQ(height, 96);
}
} // namespace
