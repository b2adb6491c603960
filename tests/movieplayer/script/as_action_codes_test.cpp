// The table of action codes against the tests' own assembler, which spells
// the format's codes on its own: a wrong code or a record flag that lies
// would make the dispatch, the writer and every test agree on a mistake.

#include <gtest/gtest.h>

#include <cctype>
#include <set>
#include <string>

#include "movieplayer/script/as_action_codes.h"
#include "tests/support/swf_asm.h"

namespace {

std::string Lower(const char* name)
{
    std::string s(name);
    for (char& c : s) c = char(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

TEST(ActionCodeTable, OneByteCodesAgreeWithTheIndependentAssembler)
{
    const auto& named = swfasm::ActionCodes();
    size_t short_codes = 0;
    for (const GASActionInfo& a : GASActionTable) {
        if (a.HasRecord) continue;
        ++short_codes;
        // The assembler's one spelling that differs.
        const std::string name = a.Code == uint8_t(GASAction::PreviousFrame) ? "prevframe" : Lower(a.Name);
        const auto it = named.find(name);
        ASSERT_NE(it, named.end()) << a.Name;
        EXPECT_EQ(it->second, a.Code) << a.Name;
    }
    EXPECT_EQ(short_codes, named.size());
}

TEST(ActionCodeTable, RecordCodesAgreeWithTheIndependentAssembler)
{
    const struct {
        const char* Text;
        GASAction Code;
    } cases[] = {
        {"push 1", GASAction::Push},
        {"gotoframe 3", GASAction::GotoFrame},
        {"geturl \"u\" \"t\"", GASAction::GetURL},
        {"storeregister 1", GASAction::StoreRegister},
        {"constantpool \"a\"", GASAction::ConstantPool},
        {"waitforframe 2 1", GASAction::WaitForFrame},
        {"settarget \"a\"", GASAction::SetTarget},
        {"gotolabel \"x\"", GASAction::GoToLabel},
        {"waitforframe2 1", GASAction::WaitForFrame2},
        {"geturl2 0", GASAction::GetURL2},
        {"gotoframe2 1", GASAction::GotoFrame2},
        {"call", GASAction::Call},
        {"x: jump x", GASAction::Jump},
        {"x: if x", GASAction::If},
        {"function f { }", GASAction::DefineFunction},
        {"function2 f regs=1 { }", GASAction::DefineFunction2},
        {"with { }", GASAction::With},
        {"try { } catch { }", GASAction::Try},
    };
    std::set<uint8_t> seen;
    for (const auto& c : cases) {
        swfasm::Assembler a;
        const swfasm::Bytes bytes = a.Assemble(c.Text);
        ASSERT_TRUE(a.Error().empty()) << c.Text << ": " << a.Error();
        ASSERT_FALSE(bytes.empty()) << c.Text;
        EXPECT_EQ(bytes[0], uint8_t(c.Code)) << c.Text;
        const GASActionInfo* info = GASFindAction(bytes[0]);
        ASSERT_NE(info, nullptr) << c.Text;
        EXPECT_TRUE(info->HasRecord) << c.Text;
        seen.insert(bytes[0]);
    }
    // Every record code of the table is one the assembler writes.
    for (const GASActionInfo& a : GASActionTable) {
        if (a.HasRecord) {
            EXPECT_TRUE(seen.count(a.Code)) << a.Name;
        }
    }
}

TEST(ActionCodeTable, NamesAndCodesAreUniqueAndUnknownCodesHaveNoName)
{
    std::set<std::string> names;
    std::set<uint8_t> codes;
    for (const GASActionInfo& a : GASActionTable) {
        EXPECT_TRUE(names.insert(a.Name).second) << a.Name;
        EXPECT_TRUE(codes.insert(a.Code).second) << a.Name;
        EXPECT_EQ(a.HasRecord, a.Code >= 0x80) << a.Name;
        EXPECT_GE(a.Since, 1) << a.Name;
        EXPECT_LE(a.Since, 7) << a.Name;
        EXPECT_EQ(GASFindAction(a.Code), &a) << a.Name;
    }
    // Codes the format leaves unnamed are stepped over by the dispatch.
    for (const unsigned code : {0x01u, 0x16u, 0x2Du, 0x56u, 0x80u, 0x9Cu, 0xFFu}) {
        EXPECT_EQ(GASFindAction(uint8_t(code)), nullptr) << code;
        EXPECT_STREQ(GASActionName(uint8_t(code)), "Unknown") << code;
    }
    EXPECT_STREQ(GASActionName(GASAction::DefineFunction2), "DefineFunction2");
}

}  // namespace
