#include "platform/x11/x11_keysyms.h"

#include <X11/keysym.h>
#include <gtest/gtest.h>

namespace inputagent {
namespace {

TEST(X11KeysymsTest, KeyCodesAreTheKeysOfAUsLayout) {
  EXPECT_EQ(keysymForKeyCode(0), XK_a);
  EXPECT_EQ(keysymForKeyCode(36), XK_Return);
  EXPECT_EQ(keysymForKeyCode(51), XK_BackSpace);
  EXPECT_EQ(keysymForKeyCode(117), XK_Delete);
  EXPECT_EQ(keysymForKeyCode(116), XK_Prior);
  EXPECT_EQ(keysymForKeyCode(121), XK_Next);
  EXPECT_EQ(keysymForKeyCode(122), XK_F1);
  EXPECT_EQ(keysymForKeyCode(111), XK_F12);
  EXPECT_EQ(keysymForKeyCode(42), XK_backslash);
  EXPECT_EQ(keysymForKeyCode(10), std::nullopt);
}

TEST(X11KeysymsTest, CharactersBecomeLatinOrUnicodeKeysyms) {
  EXPECT_EQ(keysymForCharacter(U'a'), XK_a);
  EXPECT_EQ(keysymForCharacter(U'~'), XK_asciitilde);
  EXPECT_EQ(keysymForCharacter(U'\u00E9'), XK_eacute);
  EXPECT_EQ(keysymForCharacter(U'\u20AC'), 0x10020ACu);
  EXPECT_EQ(keysymForCharacter(U'\U0001F600'), 0x101F600u);
  EXPECT_EQ(keysymForCharacter(U'\n'), XK_Return);
  EXPECT_EQ(keysymForCharacter(U'\t'), XK_Tab);
  EXPECT_EQ(keysymForCharacter(0), std::nullopt);
  EXPECT_EQ(keysymForCharacter(0x85), std::nullopt);
}

}  // namespace
}  // namespace inputagent
