// The picture property table: the defaults it gives the object and the
// request block, the rules the copy of a block follows, the source a block
// names, and the options of the command line it names.
#include "graphono/properties/picture_properties.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <variant>

#include "graphono/api/request.h"
#include "graphono/properties/store_property.h"

namespace {

using graphono::PictureProperties;
using graphono::TPictureProperty;
using graphono::TPictureSettings;

// Every field of two settings values, compared through the table.
void ExpectSameSettings(const TPictureSettings& a, const TPictureSettings& b) {
    // The table's fields differ in type, so visit compiles one comparison for each. A row added to
    // the table is compared without a change here, and a mismatch does not stop the loop, so all
    // differing fields are named.
    for (const TPictureProperty& p : PictureProperties)
        std::visit([&](auto f) { EXPECT_EQ(a.*f.Setting, b.*f.Setting) << p.Name; }, p.Field);
}

TEST(PictureProperties, DefaultBlockCopiedIntoANewObjectChangesNothing) {
    const TPictureSettings defaults;
    for (unsigned mask : {graphono::PictureExport, graphono::HandleExport}) {
        TPictureSettings copied;
        graphono::CopyRequest(graphono::DefaultRequest(), copied, mask);
        ExpectSameSettings(copied, defaults);
    }
    // Fixed values, because the comparison above would also pass if the block and the object
    // shared the same wrong default.
    EXPECT_EQ(defaults.GraphicsCenterLineColor, 0u);
    EXPECT_EQ(defaults.GraphicsCaptionColor, 0xFF888888u);
    EXPECT_TRUE(defaults.Caption.empty());
    EXPECT_EQ(defaults.ColorCallback, nullptr);
}

TEST(PictureProperties, CopyFollowsEachSettersRuleAndTheExportsMarks) {
    TGraphonoRequest block = graphono::DefaultRequest();
    const std::u16string caption = u"Take 2";
    block.Caption = caption.c_str();
    block.AmplitudeScale = 0.0f;
    block.Async = 7;
    block.AsyncCallback = [](uint64_t, uint64_t) -> int32_t { return 0; };
    // All 64 bits are set, so a copy that cut the value short or passed it through a double would
    // show.
    block.User = 0xFFFFFFFFFFFFFFFFu;

    TPictureSettings file;
    graphono::CopyRequest(block, file, graphono::PictureExport);
    EXPECT_EQ(file.Caption, caption);
    EXPECT_EQ(file.AmplitudeScale, 1.0f);  // 0 stands for an unscaled picture
    EXPECT_EQ(file.User, 0xFFFFFFFFFFFFFFFFu);
    EXPECT_FALSE(file.Async);  // only the handle export reads these two
    EXPECT_EQ(file.AsyncCallback, nullptr);

    TPictureSettings handle;
    graphono::CopyRequest(block, handle, graphono::HandleExport);
    EXPECT_TRUE(handle.Async);
    EXPECT_EQ(handle.AsyncCallback, block.AsyncCallback);
}

TEST(PictureProperties, ColoursKeepTheLowBitsOfWhatASetterIsGiven) {
    TPictureSettings s;
    // -6710785 is 0xFF9999FF read as a signed 32-bit number, the form a host without unsigned
    // types would pass.
    graphono::StoreProperty(graphono::PictureProperty("GraphicsTopColor"), s, int64_t{-6710785});
    EXPECT_EQ(s.GraphicsTopColor, 0xFF9999FFu);
    // Nine hex digits: the leading 1 is bit 32 and is dropped.
    graphono::StoreProperty(graphono::PictureProperty("GraphicsTopColor"), s,
                            int64_t{0x1'2345'6789});
    EXPECT_EQ(s.GraphicsTopColor, 0x23456789u);
}

TEST(SourceName, ChannelNumberInUnsignedDecimalElseTheFileName) {
    TGraphonoRequest request{};
    EXPECT_EQ(graphono::SourceName(request), u"");
    const std::u16string file = u"/tmp/a.wav";
    request.SourceFileName = file.c_str();
    EXPECT_EQ(graphono::SourceName(request), file);
    // The file name stays set, so this also shows that a channel wins over it. Printed as a signed
    // number it would read -1.
    request.Channel = 4294967295u;
    EXPECT_EQ(graphono::SourceName(request), u"BASSCHANNEL:4294967295");
    request.Channel = 7;
    EXPECT_EQ(graphono::SourceName(request), u"BASSCHANNEL:7");
}

TEST(PictureProperties, RowsAreConsistent) {
    std::set<std::string> names, options;
    for (const TPictureProperty& p : PictureProperties) {
        // insert reports false in second when the name is already in the set, which exposes a
        // duplicate row.
        EXPECT_TRUE(names.insert(p.Name).second) << p.Name;
        // A null Option marks a property with no command line option; several rows may have none,
        // so they stay out of the duplicate check.
        if (p.Option != nullptr) {
            EXPECT_TRUE(options.insert(p.Option).second) << p.Option;
        }
        EXPECT_LE(p.Minimum, p.Default) << p.Name;
        EXPECT_LE(p.Default, p.Maximum) << p.Name;
        // The mask says which exports copy the row, so a row with zero would be read by neither.
        EXPECT_NE(p.Exports, 0u) << p.Name;
    }
    // This is the limit behind GRAPHONO_BAD_MODE for mode 12.
    EXPECT_EQ(graphono::PictureProperty("Mode").Maximum, 11.0);
}

}  // namespace
