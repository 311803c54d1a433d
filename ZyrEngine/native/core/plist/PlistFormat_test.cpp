/*
 * Checks that the property list reader and writer agree with each other in the XML and the binary
 * form, and that damaged input is refused with a stated reason. Trees are built with the add
 * functions or given as handwritten bytes, then saved, loaded and compared through the text that
 * dump makes of them. Handwritten binary input comes from binaryOf, which puts the 12-byte header
 * in front of a body, and u32, which gives the counts and numbers inside it. Failures are read
 * through loadWithError, often beside an AssertCapture that must stay at zero. Trees are freed by
 * an explicit destroyElement on the root, which takes the children with it.
 */
#include "core/Memory.h"
#include "core/plist/Plist.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTestSupport.h"
#include "testing/LogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace
{
using plist_test::dump;
using plist_test::loadExact;
using plist_test::saveText;
using plist_test::xmlDoc;

// A tree with every type, nesting, and names given out of order.
plist::Element* sampleTree()
{
    // A null allocator puts the tree on the heap, so the tests that use it own it through the root
    // alone.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addString(root, "title", "Zyr & <co>");
    plist::addInt(root, "count", -42);
    plist::addFloat(root, "rate", 0.25f);
    plist::addBool(root, "on", true);
    plist::addBool(root, "off", false);
    plist::Elem list = plist::addArray(root, "list");
    // Items of an array are added without a name, while children of a dictionary carry one.
    plist::addInt(list, nullptr, 1);
    plist::addString(list, nullptr, "");
    plist::Elem inner = plist::addDict(list, nullptr);
    plist::addInt(inner, "z", 26);
    plist::addInt(inner, "y", 25);
    plist::addArray(list, nullptr);
    auto* data = static_cast<plist::Data*>(plist::createElement(plist::tData, "blob", nullptr));
    // The length is given because the first byte is zero: 4 escaped bytes and the 6 of "-bytes"
    // make 10. The dash also ends the last hex escape, which would otherwise run on into the
    // letter b.
    data->setData("\x00\x01\xfe\xff-bytes", 10);
    // From here the dictionary owns the data element, so destroying the root is enough.
    static_cast<plist::Dict*>(root)->addValue(data);
    return root;
}

// Builds a binary file: 8 bytes of magic, 4 bytes of storage size, then the body. The storage size
// is what the loader reads to size its block. Zero is allowed and makes it use the file size
// instead.
std::string binaryOf(const std::string& body, uint32_t storage = 0)
{
    std::string out = "KVL7_PBH";
    out.append(reinterpret_cast<const char*>(&storage), 4);
    return out + body;
}

// Gives the four bytes of the value in the machine's own byte order, the same way binaryOf writes
// the storage size.
std::string u32(uint32_t value)
{
    return std::string(reinterpret_cast<const char*>(&value), 4);
}

// Loads the exact bytes and says why the load failed.
plist::Element* loadWithError(const std::string& bytes, plist::LoadError& error)
{
    return plist::load(bytes.data(), uint32_t(bytes.size()), nullptr, &error);
}

// The expected text is written out once by hand, so a fault that dump, writer and reader had in
// common would still show. The names come out sorted although sampleTree adds them out of order,
// and z and y in the inner dictionary change places too.
TEST(PlistFormat, BothFormsRoundTripTypesNamesValuesAndOrder)
{
    plist::Element* tree = sampleTree();
    const std::string expected = dump(tree);
    EXPECT_EQ(expected,
              "{blob=d'" + std::string("\x00\x01\xfe\xff-bytes", 10) +
                  "',count=i-42,list=[i1,'',{y=i25,z=i26},[]],off=false,on=true,rate=f0.25,title='Zyr & <co>'}");
    for (bool binary : {true, false})
    {
        const std::string saved = saveText(tree, binary);
        plist::Element* loaded = loadExact(saved);
        EXPECT_EQ(dump(loaded), expected) << (binary ? "binary" : "xml");
        plist::destroyElement(loaded);
    }
    plist::destroyElement(tree);
}

// Pins the exact XML text, with one tab for each level of nesting and a line for each element. The
// saved bytes count a closing zero, which is why a one-byte string is added to what is expected.
TEST(PlistFormat, XmlWriterTexts)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::Elem list = plist::addArray(root, "list");
    plist::addInt(list, nullptr, 1);
    plist::addInt(list, nullptr, 2);
    const std::string saved = saveText(root, false);
    EXPECT_EQ(saved, xmlDoc("<dict>\n\t<key>list</key>\n\t<array>\n\t\t<integer>1</integer>\n\t\t<integer>2</integer>\n"
                            "\t</array>\n</dict>") +
                         std::string(1, '\0'));
    plist::destroyElement(root);

    // One float field serves all three types: it is cast for an integer and compared with zero for
    // a boolean. Floats are written with six decimals and no exponent, so 250000000 keeps all its
    // digits.
    const struct
    {
        plist::Type type;
        float value;
        const char* text;
    } scalars[] = {
        {plist::tFloat, 250000000.0f, "<real>250000000.000000</real>"},
        {plist::tFloat, 0.1f, "<real>0.100000</real>"},
        {plist::tFloat, -1.5f, "<real>-1.500000</real>"},
        {plist::tInt, -7, "<integer>-7</integer>"},
        {plist::tBool, 1, "<true/>"},
        {plist::tBool, 0, "<false/>"},
    };
    for (const auto& c : scalars)
    {
        plist::Element* e = plist::createElement(c.type, nullptr, nullptr);
        if (c.type == plist::tFloat)
            static_cast<plist::Float*>(e)->setValue(c.value);
        else if (c.type == plist::tInt)
            static_cast<plist::Int*>(e)->setValue(int32_t(c.value));
        else
            static_cast<plist::Bool*>(e)->setValue(c.value != 0);
        EXPECT_EQ(saveText(e, false), xmlDoc(c.text) + std::string(1, '\0'));
        plist::destroyElement(e);
    }
}

// The reader takes a text up to its first "</": the writer puts such texts
// in CDATA sections, and every other text byte for byte.
TEST(PlistFormat, XmlTextsRoundTripWhateverTheyHold)
{
    // A section cannot hold its own end mark, so the writer splits a text there: in the case
    // starting with x, the first section holds the x and two brackets, and the second starts with
    // the angle bracket. The end mark alone needs no section, because the text has no closing tag
    // in it. A text that begins like a section does need one, or it would be read as that section.
    const struct
    {
        const char* text;
        const char* written;  // what the writer makes of it
    } cases[] = {
        {"a < b > c & d", "<string>a < b > c & d</string>"},
        {"a &amp; b", "<string>a &amp; b</string>"},
        {"", "<string></string>"},
        {"a</b", "<string><![CDATA[a</b]]></string>"},
        {"</string>", "<string><![CDATA[</string>]]></string>"},
        {"x]]>y</z", "<string><![CDATA[x]]]]><![CDATA[>y</z]]></string>"},
        {"<![CDATA[raw]]>", "<string><![CDATA[<![CDATA[raw]]]]><![CDATA[>]]></string>"},
        {"]]>", "<string>]]></string>"},
    };
    for (const auto& c : cases)
    {
        plist::Element* root = plist::createElement(plist::tArray, nullptr, nullptr);
        plist::addString(root, nullptr, c.text);
        plist::addInt(root, nullptr, 7);  // what follows is read as before
        const std::string saved = saveText(root, false);
        // Only the written form of the string is looked for, since the array and the integer 7
        // surround it.
        EXPECT_NE(saved.find(c.written), std::string::npos) << c.text << " -> " << saved;
        plist::Element* loaded = loadExact(saved);
        EXPECT_EQ(dump(loaded), dump(root)) << c.text;
        plist::destroyElement(loaded);
        plist::destroyElement(root);
    }
}

// Keys are written as strings are: a key holding "</" (or starting like a
// section) goes in CDATA sections. Every class of character, as a key and as
// the string under it, reads back as it was, in both forms.
TEST(PlistFormat, KeysAndStringsOfEveryCharacterClassRoundTrip)
{
    // Starts at 1 because names and texts are passed as C strings, which a zero byte would cut.
    // That gives 255 bytes, the longest key allowed here.
    std::string everyByte;
    for (int c = 1; c < 256; ++c)
        everyByte.push_back(char(c));
    std::string controls;
    for (int c = 1; c < 32; ++c)
        controls.push_back(char(c));
    controls.push_back('\x7f');
    std::string highBytes;
    // Steps of 7 from 0x80 give 19 bytes up to 0xFE. They do not form valid UTF-8, so the test
    // also shows that text is carried as plain bytes.
    for (int c = 0x80; c < 0x100; c += 7)
        highBytes.push_back(char(c));
    const std::string classes[] = {
        "Plain09_key",
        " spaces around ",
        "tab\tnew\nline\r\n",
        "a < b > c & d \" e ' f",
        "&amp; &lt;x&gt; &#60;",
        "a</b",
        "</key>",
        "</string></dict>",
        "<key>inner</key>",
        "<![CDATA[x",
        "<![CDATA[x]]>",
        "x]]>y</z",
        "]]>",
        "]]",
        "ends with ]",
        "<!-- not a comment -->",
        "<?xml version=\"1.0\"?>",
        "<true/><dict/>",
        controls,
        "\xD0\xBA\xD0\xBB\xD1\x8E\xD1\x87 \xE6\x97\xA5\xE6\x9C\xAC \xF0\x9F\x98\x80",
        highBytes,
        everyByte,
    };
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    for (const std::string& text : classes)
    {
        // A key of 256 bytes is refused on load with LongName, so a longer class would fail for a
        // reason this test is not about.
        ASSERT_LT(text.size(), 256u);
        plist::addString(root, text.c_str(), text.c_str());
    }
    plist::Elem inner = plist::addDict(root, "</dict>");  // a container under such a key
    plist::addInt(inner, "</key>", 5);
    // Adding a key again replaces its child, so a full count proves that no two classes were the
    // same text. The one extra child is the inner dictionary.
    ASSERT_EQ(plist::getNumElems(root), std::size(classes) + 1);

    for (bool binary : {false, true})
    {
        SCOPED_TRACE(binary ? "binary" : "xml");
        zyr_test::AssertCapture asserts;
        plist::LoadError error = plist::LoadError::None;
        const std::string saved = saveText(root, binary);
        plist::Element* loaded = loadWithError(saved, error);
        EXPECT_EQ(error, plist::LoadError::None);
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(dump(loaded), dump(root));
        // The comparison of dumps alone would not show that lookup works, so each key is also
        // searched for. A failed search gives the fallback text, which is none of the classes.
        for (const std::string& text : classes)
            EXPECT_STREQ(plist::getString(plist::getElem(loaded, text.c_str()), "<missing>"), text.c_str());
        EXPECT_EQ(plist::getInt(plist::getElem(plist::getElem(loaded, "</dict>"), "</key>"), 0), 5);
        EXPECT_EQ(asserts.count(), 0u);
        plist::destroyElement(loaded);
        // Sections belong to the XML form only. The last of these checks makes sure that a key
        // with loose markup characters but no closing tag is still written plainly.
        if (!binary)
        {
            EXPECT_NE(saved.find("<key><![CDATA[</key>]]></key>"), std::string::npos);
            EXPECT_NE(saved.find("<key><![CDATA[<![CDATA[x]]></key>"), std::string::npos);
            EXPECT_NE(saved.find("<key><![CDATA[x]]]]><![CDATA[>y</z]]></key>"), std::string::npos);
            EXPECT_NE(saved.find("<key>a < b > c & d \" e ' f</key>"), std::string::npos);
        }
    }
    plist::destroyElement(root);
}

// A key cut inside its sections, or whose sections are not followed by the
// key's end, is a refused file.
TEST(PlistFormat, AKeyInSectionsMustEndItsSectionsAndItsTag)
{
    const std::string head = xmlDoc("");
    // Takes the closing plist tag off an empty document, leaving the part before the body. The
    // truncated cases need their bytes to stop inside the key, with no later tag for the reader to
    // find.
    const std::string start = head.substr(0, head.size() - std::strlen("\n</plist>"));
    // Sections may follow one another, even an empty one, and their contents are joined. After the
    // last one only the closing key tag may come: a stray " b" gives BadTag. The length limit
    // counts the text inside the section, so 256 letters are too long.
    const struct
    {
        std::string bytes;
        plist::LoadError error;
    } cases[] = {
        {xmlDoc("<dict><key><![CDATA[a</b]]></key><true/></dict>"), plist::LoadError::None},
        {xmlDoc("<dict><key><![CDATA[a</b]]><![CDATA[]]></key><true/></dict>"), plist::LoadError::None},
        {start + "<dict><key><![CDATA[a</b", plist::LoadError::Truncated},
        {start + "<dict><key><![CDATA[a</b]]></ke", plist::LoadError::Truncated},
        {start + "<dict><key><![CDATA[a</b]]>", plist::LoadError::Truncated},
        {xmlDoc("<dict><key><![CDATA[a]]> b</key><true/></dict>"), plist::LoadError::BadTag},
        {xmlDoc("<dict><key><![CDATA[" + std::string(256, 'k') + "]]></key><true/></dict>"),
         plist::LoadError::LongName},
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.bytes);
        plist::LoadError error = plist::LoadError::None;
        plist::Element* loaded = loadWithError(c.bytes, error);
        EXPECT_EQ(error, c.error);
        EXPECT_EQ(loaded != nullptr, c.error == plist::LoadError::None);
        if (loaded)
        {
            EXPECT_EQ(dump(loaded), "{a</b=true}");
        }
        // Refused cases come here with a null pointer, so destroyElement has to accept one.
        plist::destroyElement(loaded);
    }
}

// The buffer returned by save belongs to the caller and is released with zyr_free. The load is
// given the full length, closing zero included, and must not take that byte for content.
TEST(PlistFormat, SavedXmlLoadsWithItsCountedZeroByte)
{
    plist::Element* tree = sampleTree();
    uint32_t length = 0;
    uint8_t* buf = plist::save(tree, false, &length);
    ASSERT_NE(buf, nullptr);
    ASSERT_GE(length, 9u);
    EXPECT_EQ(buf[length - 1], 0);
    // The end tag has 8 characters and the zero byte follows it, so the tag starts 9 bytes before
    // the end.
    EXPECT_EQ(std::string(reinterpret_cast<char*>(buf) + length - 9, 8), "</plist>");
    zyr_test::AssertCapture asserts;
    plist::Element* loaded = plist::load(buf, length);
    EXPECT_EQ(dump(loaded), dump(tree));
    EXPECT_EQ(asserts.count(), 0u);
    zyr_free(buf);
    plist::destroyElement(loaded);
    plist::destroyElement(tree);

    // With no tree to save, the length is set back to 0, so the value left from the save above
    // does not survive.
    EXPECT_EQ(plist::save(nullptr, true, &length), nullptr);
    EXPECT_EQ(length, 0u);
}

// Lists what the XML reader accepts beyond the writer's own output. Entities are not decoded,
// spaces inside strings are kept, and a repeated key takes its last value. Keys are sorted on
// load, so b before a in the text becomes a before b in the tree.
TEST(PlistFormat, XmlReaderForms)
{
    using plist::LoadError;
    const struct
    {
        const char* body;
        const char* expected;
        LoadError error;
    } cases[] = {
        {"<array/>", "[]", LoadError::None},
        {"<dict/>", "{}", LoadError::None},
        {"<array>\n</array>", "[]", LoadError::None},
        {"<ustring>wide</ustring>", "'wide'", LoadError::None},
        {"<string>  keep \t space </string>", "'  keep \t space '", LoadError::None},
        {"<string>a &amp; b</string>", "'a &amp; b'", LoadError::None},
        {"<string></string>", "''", LoadError::None},
        {"<string>cut</here</string>", "'cut'", LoadError::MissingEnd},
        {"<string><![CDATA[a</b]]></string>", "'a</b'", LoadError::None},
        {"<string><![CDATA[x]]]]><![CDATA[>y]]></string>", "'x]]>y'", LoadError::None},
        {"<string>text <![CDATA[a]]></string>", "'text <![CDATA[a]]>'", LoadError::None},
        {"<string><![CDATA[a]]> mixed</string>", "null", LoadError::BadTag},
        {"<string><![CDATA[never closed</string>", "null", LoadError::Truncated},
        {"<dict><key>b</key><integer>2</integer><key>a</key><integer>1</integer></dict>", "{a=i1,b=i2}",
         LoadError::None},
        {"<dict><key>k</key><integer>1</integer><key>k</key><string>later</string></dict>", "{k='later'}",
         LoadError::None},
        // A child without a key is dropped.
        {"<dict><integer>1</integer><key>k</key><true/></dict>", "{k=true}", LoadError::None},
        {"<array><true/><false/><true /><integer> 12</integer><real>1e3</real></array>", "[true,false,true,i12,f1000]",
         LoadError::None},
        {"<data>aGVsbG8=</data>", "d'hello'", LoadError::None},
        // Comments between elements are skipped, wherever they stand.
        {"<!-- root --><dict><!-- a <b> --><key>k</key><!----><integer>1</integer><!-- end --></dict>", "{k=i1}",
         LoadError::None},
        {"<array><true/><!-- <string>not read</string> --></array>", "[true]", LoadError::None},
        {"<array><true/><!-- never closed </array>", "null", LoadError::Truncated},
        // Empty data, as the writer writes it.
        {"<data></data>", "d''", LoadError::None},
        {"<array><data></data><data>YQ==</data></array>", "[d'',d'a']", LoadError::None},
        {"<dict><key>e</key><array/><key>d</key><dict/></dict>", "{d={},e=[]}", LoadError::None},
    };
    for (const auto& c : cases)
    {
        zyr_test::AssertCapture asserts;
        // Starts with a value that none of the cases expects, so a successful load has to write
        // None itself.
        LoadError error = LoadError::Empty;
        // A load that gives no tree is compared as well, since dump writes "null" for a null
        // element.
        plist::Element* loaded = loadWithError(xmlDoc(c.body), error);
        EXPECT_EQ(dump(loaded), c.expected) << c.body;
        EXPECT_EQ(error, c.error) << c.body;
        // Bad data is reported to the caller, never as an assertion.
        EXPECT_EQ(asserts.count(), 0u) << c.body;
        plist::destroyElement(loaded);
    }
}

TEST(PlistFormat, EmptyDataSurvivesBothForms)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    auto* empty = static_cast<plist::Data*>(plist::createElement(plist::tData, "empty", nullptr));
    // Zero bytes of data is still a value: it must come back as an empty data element and not be
    // dropped or refused.
    empty->setData("", 0);
    static_cast<plist::Dict*>(root)->addValue(empty);
    // Names are sorted, so this child is saved ahead of the empty data.
    plist::addArray(root, "after");
    for (bool binary : {false, true})
    {
        const std::string saved = saveText(root, binary);
        if (!binary)
        {
            EXPECT_NE(saved.find("<data></data>"), std::string::npos);
        }
        plist::Element* loaded = loadExact(saved);
        EXPECT_EQ(dump(loaded), "{after=[],empty=d''}") << binary;
        plist::destroyElement(loaded);
    }
    plist::destroyElement(root);
}

// Each text must give null and one exact reason. An unclosed array meets the closing plist tag
// where it expects an item, which is BadTag, while an integer whose own end tag is nowhere to be
// found is Truncated. The 7 bytes of a lone opening plist tag are too short to count as a header.
TEST(PlistFormat, MalformedXmlLoadsAsNullAndSaysWhy)
{
    using plist::LoadError;
    const struct
    {
        // A std::string with a given length, because the PNG bytes contain zeros that would end a
        // C string early.
        std::string text;
        LoadError error;
    } cases[] = {
        {xmlDoc("<date>2020</date>"), LoadError::BadTag},
        {xmlDoc("<string/>"), LoadError::BadTag},
        {xmlDoc("<array><integer>1</integer>"), LoadError::BadTag},
        {xmlDoc("<dict><key>a</key><integer>1</dict>"), LoadError::Truncated},
        {xmlDoc("<dict><key>" + std::string(256, 'k') + "</key><true/></dict>"), LoadError::LongName},
        {"<plist><integer>5</integer>", LoadError::Truncated},
        {"<plist><integer>5", LoadError::Truncated},
        {"<plist>", LoadError::BadHeader},
        {"<plst><true/></plst>", LoadError::BadHeader},
        {"no property list here", LoadError::BadHeader},
        {std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16), LoadError::BadHeader},
    };
    for (const auto& c : cases)
    {
        zyr_test::AssertCapture asserts;
        LoadError error = LoadError::None;
        EXPECT_EQ(loadWithError(c.text, error), nullptr) << c.text;
        EXPECT_EQ(error, c.error) << c.text << ": " << plist::describeLoadError(error);
        EXPECT_EQ(asserts.count(), 0u) << c.text;
    }
}

// The root is complete and something other than the closing plist tag follows it, so the tree is
// returned together with an error. Callers therefore cannot take an error other than None to mean
// a null result. The same text ending right after the integer is Truncated and gives null.
TEST(PlistFormat, XmlWithoutPlistEndIsKeptAndSaidSo)
{
    zyr_test::AssertCapture asserts;
    plist::LoadError error = plist::LoadError::None;
    plist::Element* loaded = loadWithError("<plist><integer>5</integer> <end/>", error);
    EXPECT_EQ(dump(loaded), "i5");
    EXPECT_EQ(error, plist::LoadError::MissingEnd);
    EXPECT_EQ(asserts.count(), 0u);
    plist::destroyElement(loaded);
}

TEST(PlistFormat, XmlCutShortAnywhereNeverReadsPastItsSize)
{
    plist::Element* tree = sampleTree();
    const std::string full = saveText(tree, false);
    const std::string text = full.substr(0, full.size() - 1);  // without the zero byte
    plist::Element* whole = loadExact(text);
    EXPECT_EQ(dump(whole), dump(tree));
    plist::destroyElement(whole);
    zyr_test::AssertCapture asserts;
    // The closing plist tag and the line break before it are 9 bytes, so the longest cut tried is
    // 10 bytes short and lacks the last character of the root's end tag. Longer cuts are left out
    // because the root is whole in them.
    for (size_t length = 1; length < text.size() - 9; ++length)
    {
        plist::LoadError error = plist::LoadError::None;
        EXPECT_EQ(loadWithError(text.substr(0, length), error), nullptr) << length;
        EXPECT_NE(error, plist::LoadError::None) << length;
    }
    EXPECT_EQ(asserts.count(), 0u);
    plist::destroyElement(tree);
}

// Every byte of a binary file counts: the loop goes up to one byte less than the whole, and even
// that must be noticed. No partly read tree may come back.
TEST(PlistFormat, BinaryCutShortAnywhereLoadsAsNull)
{
    plist::Element* tree = sampleTree();
    const std::string saved = saveText(tree, true);
    zyr_test::AssertCapture asserts;
    for (size_t length = 1; length < saved.size(); ++length)
    {
        plist::LoadError error = plist::LoadError::None;
        EXPECT_EQ(loadWithError(saved.substr(0, length), error), nullptr) << length;
        // Below 12 bytes there is no binary header: the text is no plist at all.
        EXPECT_EQ(error, length < 12 ? plist::LoadError::BadHeader : plist::LoadError::Truncated) << length;
    }
    EXPECT_EQ(asserts.count(), 0u);
    plist::destroyElement(tree);
}

// Pins the binary layout byte by byte. A container is a type byte, a 32-bit count and its
// children, and a dictionary child starts with a length byte and its name before its type. Strings
// have a 32-bit length and no closing zero. The children are sorted, so ab stands before n
// although n was added first.
TEST(PlistFormat, BinaryLayout)
{
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    plist::addInt(root, "n", 258);
    plist::addString(plist::addArray(root, "ab"), nullptr, "hi");
    // The length byte and the name ab are separate literals because a hex escape would take in the
    // letters a and b as further digits.
    const std::string expected = binaryOf(std::string("\x06", 1) + u32(2) +
                                              "\x02"
                                              "ab"
                                              "\x05" +
                                              u32(1) + "\x04" + u32(2) + "hi" + "\x01n\x01" + u32(258),
                                          root->getStorageSize());
    EXPECT_EQ(saveText(root, true), expected);
    plist::destroyElement(root);
}

TEST(PlistFormat, BinaryLoadSizesOneBlockForTheTree)
{
    plist::Element* tree = sampleTree();
    const std::string saved = saveText(tree, true);
    uint32_t storage = 0;
    // The storage size lies right after the 8 bytes of magic. It is copied out because the text
    // buffer is not an array of integers.
    memcpy(&storage, saved.data() + 8, 4);
    plist::Element* loaded = loadExact(saved);
    ASSERT_NE(loaded, nullptr);
    plist::Allocator* allocator = loaded->getAllocator();
    // The writer's estimate must cover names, texts, items and elements. If it came out too small,
    // the loader would have to go to the heap for the rest, which the checks below would show.
    EXPECT_EQ(allocator->getCapacity(), storage);
    EXPECT_LE(allocator->getUsed(), storage);
    // Every name and block of the tree lies in the block: no heap fallback.
    plist::Elem list = plist::getElem(loaded, "list");
    EXPECT_TRUE(allocator->owns(plist::getName(list)));
    EXPECT_TRUE(allocator->owns(plist::begin(list)));
    EXPECT_TRUE(allocator->owns(plist::getString(plist::getElem(loaded, "title"), nullptr)));
    plist::destroyElement(loaded);
    plist::destroyElement(tree);
}

TEST(PlistFormat, BinaryHeaderSizeZeroUsesTheFileSizeAndHugeSizesAreClamped)
{
    // An array of the integer 7 and the boolean true: 1 + 4 + 1 + 4 + 2 = 12 bytes, so the file is
    // 24 bytes with its header.
    const std::string body = std::string("\x05", 1) + u32(2) + "\x01" + u32(7) + std::string("\x00\x01", 2);
    // A header of 0 falls back to the file size of 24, and a header of 24 is taken as it is. The
    // largest possible value is cut to 24 * 6 + 16 = 160, so the header cannot make the loader
    // reserve more than the file could justify.
    const struct
    {
        uint32_t header;
        uint32_t capacity;
    } cases[] = {
        {0, uint32_t(12 + body.size())},
        {24, 24},
        {0xFFFFFFFFu, uint32_t((12 + body.size()) * 6 + 16)},
    };
    for (const auto& c : cases)
    {
        plist::Element* loaded = loadExact(binaryOf(body, c.header));
        EXPECT_EQ(dump(loaded), "[i7,true]") << c.header;
        ASSERT_NE(loaded, nullptr);
        EXPECT_EQ(loaded->getAllocator()->getCapacity(), c.capacity) << c.header;
        plist::destroyElement(loaded);
    }
}

// Keeps the largest single request made through trackingAllocator. It is global because the hook
// is a plain function, and a test must set it to zero before it starts.
size_t gLargestAllocation = 0;
void* trackingAllocator(size_t size)
{
    gLargestAllocation = std::max(gLargestAllocation, size);
    return malloc(size);
}

// The array and the dictionary each claim 536870911 children but hold one. Reserving a pointer of
// 8 bytes for each would ask for almost 4 GiB, so the count must not be believed before the bytes
// are there. The storage size in the header is kept at 16 so that only the count is large.
TEST(PlistFormat, HostileCountsReserveNothingBeyondTheBuffer)
{
    zyr_test::AssertCapture asserts;
    zyr_memory::setAllocator(trackingAllocator);
    gLargestAllocation = 0;
    for (const std::string& body : {std::string("\x05", 1) + u32(0x1FFFFFFF) + std::string("\x00\x01", 2),
                                    std::string("\x06", 1) + u32(0x1FFFFFFF) + std::string("\x00\x00\x01", 3)})
    {
        plist::LoadError error = plist::LoadError::None;
        EXPECT_EQ(loadWithError(binaryOf(body, 16), error), nullptr);
        EXPECT_EQ(error, plist::LoadError::Truncated);
    }
    // The hook is taken out before the checks, so that later tests do not run through it.
    zyr_memory::setAllocator(nullptr);
    EXPECT_LT(gLargestAllocation, 1024u);
    EXPECT_EQ(asserts.count(), 0u);
}

// The XML reader sorts keys, but the binary reader leaves children as they stand in the file, here
// z before a. The rest of the test covers refusals: an unknown type byte, a header of 10 bytes
// instead of 12, and no input at all.
TEST(PlistFormat, BinaryDictionariesKeepTheirStoredOrder)
{
    const std::string body = std::string("\x06", 1) + u32(2) + "\x01z\x01" + u32(1) +
                             "\x01"
                             "a\x01" +
                             u32(2);
    plist::Element* loaded = loadExact(binaryOf(body));
    EXPECT_EQ(dump(loaded), "{z=i1,a=i2}");
    plist::destroyElement(loaded);

    zyr_test::AssertCapture asserts;
    plist::LoadError error = plist::LoadError::None;
    EXPECT_EQ(loadWithError(binaryOf(std::string("\x09", 1)), error), nullptr);
    EXPECT_EQ(error, plist::LoadError::BadTag);
    EXPECT_EQ(loadWithError(std::string("KVL7_PBH\0\0", 10), error), nullptr);
    EXPECT_EQ(error, plist::LoadError::BadHeader);
    EXPECT_EQ(plist::load(nullptr, 10, nullptr, &error), nullptr);
    EXPECT_EQ(error, plist::LoadError::Empty);
    // The error argument may be left out, and a size of 0 is refused even with a valid pointer.
    EXPECT_EQ(plist::load("x", 0), nullptr);
    EXPECT_EQ(asserts.count(), 0u);
}

// `levels` arrays nested in each other.
std::string nestedXml(uint32_t levels)
{
    std::string open, close;
    for (uint32_t i = 0; i < levels; ++i)
    {
        open += "<array>";
        close += "</array>";
    }
    return xmlDoc(open + close);
}

// Each level is an array type byte and a count. The count is 1 for all but the innermost, which is
// empty: three levels give 1, 1 and 0.
std::string nestedBinary(uint32_t levels)
{
    std::string body;
    for (uint32_t i = 0; i < levels; ++i)
        body += std::string("\x05", 1) + u32(i + 1 < levels ? 1 : 0);
    return binaryOf(body);
}

// Tests both sides of the limit: exactly kMaxNestingDepth arrays load, and one more gives TooDeep.
// The two makers have the same signature, so one loop serves both forms.
TEST(PlistFormat, NestingDeeperThan256FailsInBothForms)
{
    for (auto make : {nestedXml, nestedBinary})
    {
        plist::Element* deepest = loadExact(make(plist::kMaxNestingDepth));
        EXPECT_NE(deepest, nullptr);
        plist::destroyElement(deepest);
        zyr_test::AssertCapture asserts;
        plist::LoadError error = plist::LoadError::None;
        EXPECT_EQ(loadWithError(make(plist::kMaxNestingDepth + 1), error), nullptr);
        EXPECT_EQ(error, plist::LoadError::TooDeep);
        EXPECT_EQ(asserts.count(), 0u);
    }
}

// The check only looks at how the data starts, so a yes does not promise a load: the magic and one
// more byte pass here, while load refuses 10 such bytes with BadHeader. The magic alone has 8
// bytes and the bare plist tag 7, so both are too short.
TEST(PlistFormat, IsPlistNeedsNineBytesAndAMagicOrPlistTag)
{
    const struct
    {
        std::string bytes;
        bool expected;
    } cases[] = {
        {"KVL7_PBH", false}, {std::string("KVL7_PBH\0", 9), true}, {"<?xml?><plist>", true}, {"<xml><plst>", false},
        {"<plist>", false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(plist::isPlist(c.bytes.data(), uint32_t(c.bytes.size())), c.expected) << c.bytes;
    EXPECT_FALSE(plist::isPlist(nullptr, 20));
}
}  // namespace
