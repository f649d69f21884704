/*
 * Checks the four registry-style functions that keep texts and numbers in an INI file, from single
 * calls up to the exported library. Most tests write through the setters and read back through the
 * getters, while some look at the file or write it directly to pin down its format. Setters return
 * the text length or 1 and getters return bytes or 1, with 0 for failure, so buffers and variables
 * are preset to show whether a failed call touched them. The environment chooses the file, which
 * is why tests that change its location do so before calling the store.
 */
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QDir>

#include <array>
#include <fstream>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

#include "backoffice/settings_store.h"
#include "settings_test_support.h"

namespace {

using backoffice_test::ScratchFolder;
using backoffice_test::SettingsFileTest;

constexpr const char16_t* kRoot = u"Software\\Halvane Trading\\QORD";
// A subkey of kRoot. Tests write the same value name under both to show that a key does not see
// the values of its parent or child.
constexpr const char16_t* kUser = u"Software\\Halvane Trading\\QORD\\KLM";
// Filler for buffers: a position that still holds it was not written by the call.
constexpr char16_t kUnused = u'#';

// The capacity is passed in characters, not bytes, while the result is in bytes.
int ReadInto(std::vector<char16_t>& buffer, const char16_t* key, const char16_t* name) {
  return GetRegString(HKEY_CURRENT_USER, key, name, buffer.data(), static_cast<uint32_t>(buffer.size()));
}

// Gives a marker text when nothing was read. A missing value, a text that does not fit and a
// refused key all look alike here, but a stored empty text comes back as empty, because its
// terminator counts as 2 bytes. The default capacity admits texts of up to 259 characters.
std::u16string ReadText(const char16_t* key, const char16_t* name, uint32_t capacity = 260) {
  std::vector<char16_t> buffer(capacity, kUnused);
  if (ReadInto(buffer, key, name) == 0) return u"<absent>";
  return std::u16string(buffer.data());
}

using StoreTest = SettingsFileTest;

// A text to store, the capacity offered for reading it, and the result expected from the read.
struct CapacityCase {
  std::u16string text;
  uint32_t capacity;
  int bytesRead;  // 0: not read
};

// GoogleTest finds this overload by argument type and uses it to describe a failing case.
void PrintTo(const CapacityCase& c, std::ostream* out) {
  *out << c.text.size() << " characters, capacity " << c.capacity;
}

class StringCapacityTest : public SettingsFileTest, public testing::WithParamInterface<CapacityCase> {};

TEST_P(StringCapacityTest, ReadsOnlyTextsThatFitWithTheirTerminator) {
  const CapacityCase& c = GetParam();
  // The setter returns characters without the terminator, while the getter below returns bytes
  // with it: for "ABCD" that is 4 against 10.
  ASSERT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", c.text.c_str()), static_cast<int>(c.text.size()));

  // Room past the capacity shows any write beyond it.
  std::vector<char16_t> buffer(c.capacity + 4, kUnused);
  // Offers the capacity and not the buffer's real size, so the 4 characters beyond it act as a
  // guard.
  const int read = GetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", buffer.data(), c.capacity);
  EXPECT_EQ(read, c.bytesRead);
  for (std::size_t i = c.capacity; i < buffer.size(); ++i) EXPECT_EQ(buffer[i], kUnused) << "written past capacity at " << i;
  if (read > 0) {
    EXPECT_EQ(std::u16string(buffer.data()), c.text);
  } else {
    // A text that does not fit is not cut short: the buffer must stay exactly as it was.
    for (uint32_t i = 0; i < c.capacity; ++i) EXPECT_EQ(buffer[i], kUnused) << "a failed read changed the buffer";
  }
}

// A read succeeds when length plus 1 is at most the capacity, and then gives twice that sum: 6
// characters need 7 places and give 14 bytes. The last case has two characters outside ASCII and
// gives 6 bytes, where counting in UTF-8 would give another number.
INSTANTIATE_TEST_SUITE_P(Capacities, StringCapacityTest,
                         testing::Values(CapacityCase{u"ABCDEF", 7, 14},     // 6 characters fit 7
                                         CapacityCase{u"ABCDEFG", 7, 0},     // 7 do not
                                         CapacityCase{u"ABCD", 5, 10},       // 4 characters read as 10 bytes
                                         CapacityCase{u"ABCD", 4, 0},        // no room for the terminator
                                         CapacityCase{u"ABCD", 50, 10},      // a roomy buffer reads the same
                                         CapacityCase{u"", 1, 2},            // an empty text is its terminator
                                         CapacityCase{u"\u00c4\u20ac", 3, 6}));  // UTF-16 characters, not bytes

TEST_F(StoreTest, ZeroCapacityOrNoBufferReadsNothing) {
  // The value exists, so the zeros below come from the missing room or buffer and not from a
  // missing value.
  SetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", u"");
  char16_t one = kUnused;
  EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", &one, 0), 0);
  EXPECT_EQ(one, kUnused);
  EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", nullptr, 10), 0);
}

TEST_F(StoreTest, ReadTextIsAlwaysTerminated) {
  SetRegString(HKEY_CURRENT_USER, kRoot, u"Market", u"ARCA");
  // Filled with a letter and not with zeros, so the terminator found at position 4 must have been
  // written by the read.
  std::vector<char16_t> buffer(32, u'x');
  ASSERT_EQ(ReadInto(buffer, kRoot, u"Market"), 10);
  EXPECT_EQ(buffer[4], u'\0');
}

TEST_F(StoreTest, AbsentStringLeavesTheBufferAlone) {
  std::vector<char16_t> buffer(8, kUnused);
  EXPECT_EQ(ReadInto(buffer, kRoot, u"Last Customer"), 0);
  for (char16_t c : buffer) EXPECT_EQ(c, kUnused);
}

TEST_F(StoreTest, SetRegStringGivesTheLengthAndAnEmptyTextIsStillWritten) {
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"CfgSvr IP", u"127.0.0.1 17777"), 15);
  // Here 0 is the length of the text, but a failed write also returns 0. Reading the value back
  // tells the two apart.
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", u""), 0);
  std::vector<char16_t> buffer(7, kUnused);
  EXPECT_EQ(ReadInto(buffer, kRoot, u"Login ID"), 2) << "the empty value exists";
  EXPECT_EQ(buffer[0], u'\0');
}

TEST_F(StoreTest, DwordsRoundTripAndAbsentOnesLeaveTheVariable) {
  // The preset must survive the failed read, which lets callers put their default into the
  // variable beforehand.
  uint32_t value = 77;
  EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Foward Trades", &value), 0);
  EXPECT_EQ(value, 77u);

  // Covers both ends of the unsigned 32-bit range, so a detour through a signed type would show.
  for (uint32_t stored : {0u, 1u, 32802u, 0xFFFFFFFFu}) {
    ASSERT_EQ(SetRegDword(HKEY_CURRENT_USER, kRoot, u"Foward Trades", stored), 1);
    EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Foward Trades", &value), 1);
    EXPECT_EQ(value, stored);
  }
}

TEST_F(StoreTest, ValuesLongerThanFourBytesAreNotNumbers) {
  // Two characters and a terminator at 2 bytes each make 6, more than the 4 bytes of a number. The
  // digits are not parsed.
  SetRegString(HKEY_CURRENT_USER, kRoot, u"Max Log Lines", u"50");  // 6 bytes
  uint32_t value = 9;
  EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Max Log Lines", &value), 0);
  EXPECT_EQ(value, 9u);
}

TEST_F(StoreTest, ANumberReadAsTextNeedsRoomForATerminator) {
  // In little-endian order the bytes are 41 00 42 00, two characters with no terminator. Capacity
  // 2 would hold them but leaves no room to end the text, so it is refused. Capacity 3 works and
  // returns 4, because the added terminator is not part of the stored bytes.
  SetRegDword(HKEY_CURRENT_USER, kRoot, u"Grey Pref", 0x00420041);  // the bytes of "AB"
  std::array<char16_t, 3> buffer{kUnused, kUnused, kUnused};
  EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kRoot, u"Grey Pref", buffer.data(), 2), 0);
  EXPECT_EQ(buffer[0], kUnused);
  EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, kRoot, u"Grey Pref", buffer.data(), 3), 4);
  EXPECT_EQ(std::u16string(buffer.data()), u"AB");
}

TEST_F(StoreTest, EachKeyHoldsItsOwnValues) {
  SetRegString(HKEY_CURRENT_USER, kRoot, u"Market", u"root");
  SetRegString(HKEY_CURRENT_USER, kUser, u"Market", u"user");
  SetRegString(HKEY_CURRENT_USER, u"Software\\Halvane Trading\\QORD\\KLM\\OrderEntry", u"Market", u"orders");
  // Names that a plain join of the key names would mix up.
  SetRegString(HKEY_CURRENT_USER, u"Software\\Halvane Trading\\QORD\\K.LM", u"Market", u"dotted");
  SetRegString(HKEY_CURRENT_USER, u"Software\\Halvane Trading\\QORD\\K\\LM", u"Market", u"nested");

  EXPECT_EQ(ReadText(kRoot, u"Market"), u"root");
  EXPECT_EQ(ReadText(kUser, u"Market"), u"user");
  EXPECT_EQ(ReadText(u"Software\\Halvane Trading\\QORD\\KLM\\OrderEntry", u"Market"), u"orders");
  EXPECT_EQ(ReadText(u"Software\\Halvane Trading\\QORD\\K.LM", u"Market"), u"dotted");
  EXPECT_EQ(ReadText(u"Software\\Halvane Trading\\QORD\\K\\LM", u"Market"), u"nested");
  // This parent key was never written itself; having subkeys with values does not give it one.
  EXPECT_EQ(ReadText(u"Software\\Halvane Trading", u"Market"), u"<absent>");
}

TEST_F(StoreTest, ValueNamesAreKeptApartWhateverTheyHold) {
  // The names include separators, an empty name and "a%2Fb", which is how "a/b" looks once
  // percent-encoded. The two stay apart only if the percent sign is encoded as well.
  const std::vector<std::u16string> names = {u"a/b", u"a\\b", u"a.b", u"a%2Fb", u"@", u"", u"General", u"a b"};
  // All names are written before the first is read, so two names sharing one entry would show as
  // an overwritten text. The digit in the text allows for up to 10 names.
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string text = u"value " + std::u16string(1, static_cast<char16_t>(u'0' + i));
    ASSERT_EQ(SetRegString(HKEY_CURRENT_USER, kUser, names[i].c_str(), text.c_str()), 7);
  }
  for (std::size_t i = 0; i < names.size(); ++i) {
    const std::u16string text = u"value " + std::u16string(1, static_cast<char16_t>(u'0' + i));
    EXPECT_EQ(ReadText(kUser, names[i].c_str()), text) << "name #" << i;
  }
}

TEST_F(StoreTest, TextsRoundTripUnchanged) {
  // Several of these look like the file's own syntax: "dword:0000002a" has the form in which
  // numbers are stored, yet must come back as text. Outer blanks, quotes and line breaks are
  // easily lost in an INI file.
  const std::vector<std::u16string> texts = {
      u"a, b",          u"x;y",           u"k=v",    u"\"quoted\"",       u"  blanks around  ",
      u"@Variant(0)",   u"dword:0000002a", u"sz:abc", u"Hit Bid/Ask",      u"back\\slash",
      u"\u00dcml\u00e4ut \u20ac", u"line\nbreak", u"tab\there", u"#hash"};
  for (const std::u16string& text : texts) {
    ASSERT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Text", text.c_str()), static_cast<int>(text.size()));
    EXPECT_EQ(ReadText(kRoot, u"Text"), text);
    uint32_t value = 5;
    // A single character with its terminator takes 4 bytes, the same as a number, so the check is
    // limited to longer texts.
    if (text.size() > 1) {
      EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Text", &value), 0) << "a text is no number";
    }
  }
}

TEST_F(StoreTest, TheFileIsAnIniWithOneSectionPerKey) {
  SetRegDword(HKEY_CURRENT_USER, kRoot, u"Foward Trades", 1);
  SetRegString(HKEY_CURRENT_USER, kUser, u"Last Customer", u"CUST1");
  // Pins the format on disk: key names joined by dots, blanks written as %20, and numbers as eight
  // hex digits after "dword:". Changing it would cut users off from the settings they have already
  // stored.
  const QString text = FileText();
  EXPECT_TRUE(text.contains(QStringLiteral("[Software.Halvane%20Trading.QORD]"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("[Software.Halvane%20Trading.QORD.KLM]"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Foward%20Trades=dword:00000001"))) << text.toStdString();
  EXPECT_TRUE(text.contains(QStringLiteral("Last%20Customer=CUST1"))) << text.toStdString();
}

TEST_F(StoreTest, AnEditedFileIsReadAgain) {
  {
    // The enclosing block closes the stream, so the text is in the file before the store reads it.
    std::ofstream file(file_);
    file << "[Software.Halvane%20Trading.QORD]\nLogin%20ID=ABC\nOverride%20Sale=dword:00000001\n";
  }
  EXPECT_EQ(ReadText(kRoot, u"Login ID"), u"ABC");
  uint32_t value = 0;
  EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Override Sale", &value), 1);
  EXPECT_EQ(value, 1u);
}

TEST_F(StoreTest, RefusesOtherRootsBadPathsAndMissingArguments) {
  uint32_t value = 3;
  std::vector<char16_t> buffer(8, kUnused);
  // Values live under HKEY_CURRENT_USER alone; another root is refused for writing and reading.
  EXPECT_EQ(SetRegDword(0x80000002u, kRoot, u"Grey Pref", 1), 0);
  EXPECT_EQ(GetRegDword(0x80000002u, kRoot, u"Grey Pref", &value), 0);
  // All three paths contain an empty key name: at the start, in the middle and at the end.
  for (const char16_t* path : {u"\\Software", u"Software\\\\QORD", u"Software\\"}) {
    EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, path, u"Name", u"x"), 0);
    EXPECT_EQ(SetRegDword(HKEY_CURRENT_USER, path, u"Name", 1), 0);
  }
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, nullptr, u"Name", u"x"), 0);
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, nullptr, u"x"), 0);
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Name", nullptr), 0);
  EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kRoot, u"Name", nullptr), 0);
  EXPECT_EQ(GetRegString(HKEY_CURRENT_USER, nullptr, u"Name", buffer.data(), 8), 0);
  EXPECT_EQ(value, 3u);
}

TEST_F(StoreTest, WritesFailWhenTheFileCannotBeMade) {
  // A regular file stands where a folder would be needed, so creating the settings file fails
  // whatever rights the user running the test has.
  const std::string blocker = folder_.Path() + "/not-a-folder";
  std::ofstream(blocker) << "x";
  const std::string inside = blocker + "/settings.ini";
  ::setenv("QORD_SETTINGS_FILE", inside.c_str(), 1);
  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", u"ABC"), 0);
  EXPECT_EQ(SetRegDword(HKEY_CURRENT_USER, kRoot, u"Grey Pref", 1), 0);
  EXPECT_EQ(ReadText(kRoot, u"Login ID"), u"<absent>");
}

// Four threads write 20 values each to one file. If two writes could overlap while rewriting it,
// one would drop the other's value and a read below would fail.
TEST_F(StoreTest, CallsFromManyThreadsAllLand) {
  constexpr int kThreads = 4;
  constexpr int kValuesEach = 20;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < kValuesEach; ++i) {
        // Names run from "TaA" to "TdT", so no two writes share a name, and t * 100 + i makes the
        // 80 values distinct too: the last one is 319.
        const std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                    std::u16string(1, static_cast<char16_t>(u'A' + i));
        SetRegDword(HKEY_CURRENT_USER, kUser, name.c_str(), static_cast<uint32_t>(t * 100 + i));
      }
    });
  }
  // Reading starts after all writers have finished, so a missing value means a lost write and not
  // a late one.
  for (std::thread& thread : threads) thread.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int i = 0; i < kValuesEach; ++i) {
      const std::u16string name = u"T" + std::u16string(1, static_cast<char16_t>(u'a' + t)) +
                                  std::u16string(1, static_cast<char16_t>(u'A' + i));
      uint32_t value = 0;
      EXPECT_EQ(GetRegDword(HKEY_CURRENT_USER, kUser, name.c_str(), &value), 1);
      EXPECT_EQ(value, static_cast<uint32_t>(t * 100 + i));
    }
  }
}

TEST(StoreLocation, DefaultFileIsUnderTheXdgConfigFolderInAPrivateFolder) {
  ScratchFolder config;
  ::unsetenv("QORD_SETTINGS_FILE");
  const char* previous = std::getenv("XDG_CONFIG_HOME");
  // Copied because setenv may invalidate the text that getenv returned. Later the pointer is only
  // compared with null.
  const std::string kept = previous != nullptr ? previous : "";
  ::setenv("XDG_CONFIG_HOME", config.Path().c_str(), 1);

  EXPECT_EQ(SetRegString(HKEY_CURRENT_USER, kRoot, u"Login ID", u"KLM"), 3);
  const std::string folder = config.Path() + "/Halvane Trading";
  struct stat info {};
  ASSERT_EQ(::stat((folder + "/QORD.ini").c_str(), &info), 0);
  ASSERT_EQ(::stat(folder.c_str(), &info), 0);
  // The store created this folder itself, and it must be open to its owner alone.
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  EXPECT_EQ(ReadText(kRoot, u"Login ID"), u"KLM");

  // Restores an unset variable as unset and not as empty, so later tests find the environment as
  // it was.
  if (previous != nullptr) {
    ::setenv("XDG_CONFIG_HOME", kept.c_str(), 1);
  } else {
    ::unsetenv("XDG_CONFIG_HOME");
  }
}

// Other programs find the four functions by name, and nothing else.
TEST_F(StoreTest, TheLibraryExportsTheFourFunctionsByNameOnly) {
  // Looking names up through this handle, opened with RTLD_LOCAL, asks the library itself and not
  // the functions the test program already uses.
  void* library = ::dlopen(QORD_SETTINGS_LIBRARY, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(library, nullptr) << ::dlerror();
  for (const char* name : {"GetRegDword", "GetRegString", "SetRegDword", "SetRegString"}) {
    EXPECT_NE(::dlsym(library, name), nullptr) << name;
  }
  // These C++ functions are internal and must stay hidden. The strings have to follow any change
  // of the functions' names or signatures, since a name that nobody defines gives null too.
  EXPECT_EQ(::dlsym(library, "_ZN10backoffice12registry_ini16SettingsFilePathEv"), nullptr);
  EXPECT_EQ(::dlsym(library, "_ZN10backoffice12registry_ini11EncodeValueERKNS0_13RegistryValueE"), nullptr);

  using SetDword = int (*)(QordRegistryRoot, const char16_t*, const char16_t*, uint32_t);
  using GetDword = int (*)(QordRegistryRoot, const char16_t*, const char16_t*, uint32_t*);
  // dlsym returns an untyped address, so the compiler cannot check these types: they must match
  // the library's declarations by hand.
  auto set = reinterpret_cast<SetDword>(::dlsym(library, "SetRegDword"));
  auto get = reinterpret_cast<GetDword>(::dlsym(library, "GetRegDword"));
  ASSERT_NE(set, nullptr);
  ASSERT_NE(get, nullptr);
  EXPECT_EQ(set(HKEY_CURRENT_USER, kRoot, u"Grey Pref", 0), 1);
  // Starts at 1, so the 0 read back must come from the store.
  uint32_t value = 1;
  EXPECT_EQ(get(HKEY_CURRENT_USER, kRoot, u"Grey Pref", &value), 1);
  EXPECT_EQ(value, 0u);
  ::dlclose(library);
}

}  // namespace
