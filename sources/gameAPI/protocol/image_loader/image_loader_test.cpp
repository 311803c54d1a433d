/*
 * Runs the image loader from request to answer against a test HTTP server, with frames pumped by
 * hand until callbacks arrive. Requests become entries that are downloaded, stored under "ild/"
 * and answered on a later frame, and the tests watch this through the entry's state, the server's
 * call counts and the files on disk. Restarting the loader within a test shows what survives
 * through the index "ild/il". Analytics events are collected in a global list that is emptied
 * before every test.
 */
#include "gameAPI/protocol/image_loader/image_loader.h"
#include "core/file/FileTestSupport.h"

#include "common/config/Config.h"
#include "FileArea.h"
#include "core/Memory.h"
#include "core/plist/PlistAccess.h"
#include "core/plist/PlistTools.h"
#include "gameAPI/protocol/image_loader/image_loader_async_worker.h"
#include "gameAPI/protocol/image_loader/image_loader_test_files.h"
#include "gameAPI/protocol/image_loader/image_loader_test_fixture.h"
#include "graphics/2d/Material.h"
#include "graphics/render/Texture.h"
#include "metal/FrameState.h"
#include "network/GSProtocol/ServerTime.h"
#include "testing/LogCapture.h"

#include "special_offers.pb.h"

#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace
{
using gameserver::FileReply;
using image_loader::ImageInfos;

constexpr file::StorageType kDocuments = file::StorageType(1);

struct AnalyticsEvent
{
    int32_t service;
    std::string name;
    std::string parameters;
};
// Global because the hook is a plain function without a context argument to carry a list.
std::vector<AnalyticsEvent> gAnalytics;

// Copies the texts, as the pointers need not outlive the call. Null becomes an empty string, since
// a std::string must not be built from null.
int32_t recordAnalytics(int32_t service, const char* name, const char* parameters)
{
    gAnalytics.push_back({service, name ? name : "", parameters ? parameters : ""});
    return 0;
}

// What one requester was told.
struct Answers
{
    int calls = 0;
    bool gotImage = false;
    std::string imagePath;
    // Kept to compare identity between requesters; it is not read through, as the variant may be
    // gone by then.
    const void* pointer = nullptr;
};

// Sets up the device, the engine, the analytics hook, the served files and the loader in that
// order, and takes the loader down first.
class ImageLoaderTest : public image_loader_test::EngineTest
{
protected:
    void SetUp() override
    {
        mView = mtl::FrameState::create(64, 48);  // textures need the device
        EngineTest::SetUp();
        gAnalytics.clear();
        platform::setAnalyticsLogEvent(recordAnalytics);
        gameserver::installFileArea(mServer);
        // Comes last, so that the hook and the served files are in place before the loader does
        // any work.
        image_loader::init();
    }

    void TearDown() override
    {
        // The loader stops while the engine and the device view still exist.
        image_loader::shutdown();
        platform::setAnalyticsLogEvent(nullptr);
        EngineTest::TearDown();
        mView.reset();
    }

    std::string url(const std::string& path) const { return mServer.baseUrl() + path; }

    // The caller has to hold the returned pointer until the answer comes, because a callback whose
    // owner has let go is skipped. The answers are captured by reference and must outlive it as
    // well. The path is copied during the call, and a null answer leaves the earlier path as it
    // was.
    image_loader::Callback answerInto(Answers& answers)
    {
        return std::make_shared<std::function<void(const ImageInfos::ImageInfo*)>>(
            [&answers](const ImageInfos::ImageInfo* info) {
                ++answers.calls;
                answers.gotImage = info != nullptr;
                answers.pointer = info;
                if (info)
                    answers.imagePath = info->getImagePath();
            });
    }

    // Asks for a plain picture in the current language. The temporary ImageInfos is gone when this
    // returns, well before the answer arrives.
    bool request(const std::string& address, const image_loader::Callback& callback)
    {
        return image_loader::loadImage(ImageInfos(address.c_str()), callback);
    }

    // Plays the next start of the app within one process: entries come back from the index,
    // waiting callbacks do not.
    void restart()
    {
        image_loader::shutdown();
        image_loader::init();
    }

    // The tests expect -1 for an address without an entry, which differs from sNone, an entry that
    // has no picture yet.
    int32_t state(const std::string& address) const { return image_loader::getState(address.c_str()); }

    // Writes "ild/il" as a binary property list of these entries.
    void writeIndex(const std::vector<std::vector<std::pair<std::string, std::string>>>& entries)
    {
        // The root is an array with one dictionary per entry, in the order given, which matters
        // for duplicates.
        plist::Element* root = plist::createElement(plist::tArray, nullptr, nullptr);
        for (const auto& fields : entries)
        {
            const plist::Elem item = plist::addDict(root, nullptr);
            for (const auto& [key, value] : fields)
            {
                // Other fields are stored as 32-bit integers, so their text must be a decimal
                // number within that range.
                if (key == "url" || key == "ext")
                    plist::addString(item, key.c_str(), value.c_str());
                else
                    plist::addInt(item, key.c_str(), int32_t(std::stoll(value)));
            }
        }
        ASSERT_TRUE(tools::savePlistToFile("ild/il", kDocuments, root, true));
        root->destroy();
    }

    // Places a file behind the loader's back. Opening a stream creates no directory, so the one in
    // the path has to exist already.
    void writeDocument(const std::string& path, const std::string& bytes)
    {
        std::ofstream out(documents() / path, std::ios::binary);
        out << bytes;
    }

    std::shared_ptr<mtl::FrameState> mView;
    // The bytes the server sends, to compare with what lands on disk.
    const std::string mPng = gameserver::fileAreaFile("files/img/banner.png").bytes;
    // The bytes expected after unpacking the served zip.
    const std::string mTexture = image_loader_test::pvrTexture();
};

TEST_F(ImageLoaderTest, APictureIsDownloadedOnceStoredAndThenAnsweredOnALaterFrameFromItsFile)
{
    Answers first;
    auto firstCallback = answerInto(first);
    ASSERT_TRUE(request(url("files/img/banner.png"), firstCallback));
    // The callback must not run inside the request itself, so callers may finish their own setup
    // first.
    EXPECT_EQ(first.calls, 0);
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sDownloading);
    ASSERT_TRUE(pumpUntil([&] { return first.calls > 0; }));
    EXPECT_EQ(first.calls, 1);
    ASSERT_TRUE(first.gotImage);
    // The language differs from the requested one, which does not matter here: the path depends on
    // the address alone.
    const ImageInfos::ImageInfo info(url("files/img/banner.png").c_str(), 0, 0, 0, "");
    EXPECT_EQ(first.imagePath, info.getFilePath());
    EXPECT_EQ(readDocument(first.imagePath), mPng);
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sReady);

    Answers second;
    auto secondCallback = answerInto(second);
    ASSERT_TRUE(request(url("files/img/banner.png"), secondCallback));
    EXPECT_EQ(second.calls, 0);
    // The file is already there, so the entry is processed again instead of downloaded, and the
    // server's count stays at 1.
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sProcessing);
    ASSERT_TRUE(pumpUntil([&] { return second.calls > 0; }));
    EXPECT_TRUE(second.gotImage);
    EXPECT_EQ(first.calls, 1);
    EXPECT_EQ(mServer.callCount("files/img/banner.png"), 1u);
    EXPECT_TRUE(gAnalytics.empty());

    Material* material = image_loader::createMaterial(&info);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->getTexture(), nullptr);
    EXPECT_EQ(material->getTexture()->getWidth(), 16u);
    // Asking for the same picture twice yields one shared material with one more reference, so
    // every successful createMaterial needs its own release.
    const int32_t references = material->getRefCount();
    Material* again = image_loader::createMaterial(&info);
    EXPECT_EQ(again, material);
    EXPECT_EQ(material->getRefCount(), references + 1);
    again->release();
    material->release();
    EXPECT_EQ(image_loader::createMaterial(nullptr), nullptr);
}

TEST_F(ImageLoaderTest, RequestsWaitingForOneAddressShareItsDownloadAndAReleasedCallbackIsSkipped)
{
    Answers a, b, gone;
    auto callbackA = answerInto(a);
    auto callbackB = answerInto(b);
    auto callbackGone = answerInto(gone);
    ASSERT_TRUE(request(url("files/img/banner.png"), callbackA));
    ASSERT_TRUE(request(url("files/img/banner.png"), callbackGone));
    ASSERT_TRUE(request(url("files/img/banner.png"), callbackB));
    // Released before any frame is pumped, and it sits between the other two, so skipping it must
    // not cut off the requester behind it.
    callbackGone.reset();
    EXPECT_EQ(image_loader::getNumEntries(), 1u);
    ASSERT_TRUE(pumpUntil([&] { return a.calls > 0 && b.calls > 0; }));
    EXPECT_TRUE(a.gotImage);
    EXPECT_TRUE(b.gotImage);
    // Both requesters are handed the same variant object, not a copy each.
    EXPECT_EQ(a.pointer, b.pointer);
    EXPECT_EQ(gone.calls, 0);
    EXPECT_EQ(mServer.callCount("files/img/banner.png"), 1u);
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sReady);
}

TEST_F(ImageLoaderTest, AtMostTwoDownloadsRunAndTheThirdStartsWhenOneEnds)
{
    const std::string urls[] = {url("files/img/banner.png"), url("files/img/icon.png"), url("files/img/badge.png")};
    Answers answers[3];
    std::vector<image_loader::Callback> callbacks;
    // Two requests take the two download slots at once and the third waits as sQueued.
    for (int i = 0; i < 3; ++i)
    {
        callbacks.push_back(answerInto(answers[i]));
        ASSERT_TRUE(request(urls[i], callbacks.back()));
    }
    EXPECT_EQ(state(urls[0]), image_loader::sDownloading);
    EXPECT_EQ(state(urls[1]), image_loader::sDownloading);
    EXPECT_EQ(state(urls[2]), image_loader::sQueued);
    ASSERT_TRUE(pumpUntil(
        [&] { return state(urls[0]) != image_loader::sDownloading || state(urls[1]) != image_loader::sDownloading; }));
    // No frame is pumped between the end of the wait and this check, so the freed slot must
    // already have been passed on.
    EXPECT_NE(state(urls[2]), image_loader::sQueued);
    ASSERT_TRUE(pumpUntil([&] { return answers[0].calls + answers[1].calls + answers[2].calls == 3; }));
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(answers[i].gotImage) << urls[i];
        // Cutting off the base address leaves the path under which the server counts its calls.
        EXPECT_EQ(mServer.callCount(urls[i].substr(mServer.baseUrl().size())), 1u);
    }
}

TEST_F(ImageLoaderTest, AFailedImageAnswersNullLeavesNoFileIsReportedAndStartsOverWhenAskedAgain)
{
    struct Case
    {
        const char* path;
        const char* event;
    };
    // The first two fail as transfers and the zips fail on their content after arriving, which is
    // why the event names differ.
    const Case cases[] = {
        {"files/img/missing.png", "image_loader_error"},
        {"files/img/dropped.png", "image_loader_error"},
        {"files/img/wrong_crc.zip", "image_loader_invalid_image"},
        {"files/img/not_a.zip", "image_loader_invalid_image"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.path);
        gAnalytics.clear();
        const std::string address = url(c.path);
        ImageInfos infos;
        // One set of arguments serves all cases. The nonzero size is needed by the zips, where a
        // width of 0 would be reported.
        infos.add(address.c_str(), 18, 8, 8, ".pvrtc");
        Answers answers;
        auto callback = answerInto(answers);
        zyr_test::LogCapture log;
        ASSERT_TRUE(image_loader::loadImage(infos, callback));
        ASSERT_TRUE(pumpUntil([&] { return answers.calls > 0; }));
        EXPECT_FALSE(answers.gotImage);
        // The entry stays but goes back to sNone, which lets a later request start from the
        // beginning.
        EXPECT_EQ(state(address), image_loader::sNone);
        EXPECT_EQ(imageFiles(), 0);
        // The list is emptied for each case, so this proves one report per failure.
        ASSERT_EQ(gAnalytics.size(), 1u);
        EXPECT_EQ(gAnalytics[0].service, 0);
        EXPECT_EQ(gAnalytics[0].name, c.event);
        EXPECT_EQ(gAnalytics[0].parameters, "url|" + address);

        ASSERT_TRUE(image_loader::loadImage(infos, callback));
        ASSERT_TRUE(pumpUntil([&] { return answers.calls > 1; }));
        // A second call to the server shows that the failure was not remembered as an answer.
        EXPECT_EQ(mServer.callCount(c.path), 2u);
    }
}

TEST_F(ImageLoaderTest, OnlyWebAddressesAreDownloaded)
{
    Answers answers;
    auto callback = answerInto(answers);
    // The request is accepted, yet its entry remains sQueued. The web address asked for after it
    // still gets through, so an address of another scheme does not hold up the queue.
    ASSERT_TRUE(request("file:///etc/hostname.png", callback));
    ASSERT_TRUE(request(url("files/img/banner.png"), callback));
    ASSERT_TRUE(pumpUntil([&] { return answers.calls > 0; }));
    EXPECT_EQ(state("file:///etc/hostname.png"), image_loader::sQueued);
    // Both requests share this callback, so a count of 1 means that the first was not answered.
    EXPECT_EQ(answers.calls, 1);
    EXPECT_EQ(imageFiles(), 1);
}

TEST_F(ImageLoaderTest, AZippedTextureIsUnpackedAndItsMaterialShowsOnlyThePicturesPixels)
{
    ImageInfos infos;
    // The size of the picture comes with the request; the texture may be larger than the picture.
    infos.add(url("files/img/offer.zip").c_str(), 18, gameserver::kOfferPictureWidth, gameserver::kOfferPictureHeight,
              ".pvrtc");
    Answers answers;
    auto callback = answerInto(answers);
    ASSERT_TRUE(image_loader::loadImage(infos, callback));
    ASSERT_TRUE(pumpUntil([&] { return answers.calls > 0; }));
    ASSERT_TRUE(answers.gotImage);
    const ImageInfos::ImageInfo* info = infos.get();
    EXPECT_EQ(answers.imagePath, info->unzippedPath.c_str());
    EXPECT_EQ(readDocument(answers.imagePath), mTexture);
    // The zip is removed once its texture is unpacked, leaving one file per image.
    EXPECT_FALSE(documentExists(info->getFilePath()));

    Material* material = image_loader::createMaterial(info);
    ASSERT_NE(material, nullptr);
    ASSERT_NE(material->getTexture(), nullptr);
    EXPECT_EQ(material->getTexture()->getWidth(), 8u);
    EXPECT_FLOAT_EQ(material->getUMin(), 0.0f);
    // The picture is 6 by 5 pixels in a texture 8 wide, so the right edge is at 6/8 = 0.75 and the
    // bottom at 5/8 = 0.625. Without these limits the surplus pixels would be drawn too.
    EXPECT_FLOAT_EQ(material->getUMax(), 6.0f / 8.0f);
    EXPECT_FLOAT_EQ(material->getVMax(), 5.0f / 8.0f);
    material->release();
}

TEST_F(ImageLoaderTest, TheIndexIsSavedWhenTheAppResignsAndReadBackAtTheNextStart)
{
    Answers answers;
    auto callback = answerInto(answers);
    ImageInfos infos;
    infos.add(url("files/img/offer.zip").c_str(), 3, 6, 5, ".pvrtc");
    // Read before the request, because the entry's last use is expected to be the time of the
    // request even though frames run before it is checked.
    const int64_t requested = GSProtocol::getServerTimeCurrent();
    ASSERT_TRUE(image_loader::loadImage(infos, callback));
    ASSERT_TRUE(pumpUntil([&] { return answers.calls > 0; }));
    const int64_t lastUse = image_loader::getLastUse(url("files/img/offer.zip").c_str());
    EXPECT_EQ(lastUse, requested);

    // The index is read straight afterwards, so the save has to finish within the event.
    event::fireEvent(EVENT_APP_WILL_RESIGN_ACTIVE, nullptr);
    const std::string bytes = readDocument("ild/il");
    // An XML property list would contain this tag, so its absence tells that the binary form was
    // written.
    EXPECT_EQ(bytes.find("<plist"), std::string::npos);
    plist::Element* index = tools::loadPlistFromFile("ild/il", kDocuments);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(plist::getNumElems(index), 1u);
    const plist::Elem item = plist::getElemByIndex(index, 0);
    EXPECT_EQ(std::string(plist::getString(plist::getElem(item, "url"), "")), url("files/img/offer.zip"));
    EXPECT_STREQ(plist::getString(plist::getElem(item, "ext"), ""), ".pvrtc");
    EXPECT_EQ(plist::getInt(plist::getElem(item, "w"), 0), 6);
    EXPECT_EQ(plist::getInt(plist::getElem(item, "h"), 0), 5);
    EXPECT_EQ(plist::getInt(plist::getElem(item, "lang"), 0), 3);
    EXPECT_EQ(plist::getInt(plist::getElem(item, "last_use"), 0), lastUse);
    index->destroy();
    // Saving must leave no temporary file next to the index.
    EXPECT_EQ(zyr_test::temporariesBeside(file::stDocuments, "ild/il"), std::vector<std::string>{});

    restart();
    ASSERT_EQ(image_loader::getNumEntries(), 1u);
    EXPECT_EQ(state(url("files/img/offer.zip")), image_loader::sReady);
    Answers again;
    auto againCallback = answerInto(again);
    ASSERT_TRUE(image_loader::loadImage(infos, againCallback));
    ASSERT_TRUE(pumpUntil([&] { return again.calls > 0; }));
    EXPECT_TRUE(again.gotImage);
    // Still 1 after the restart: the picture came from disk through the restored entry.
    EXPECT_EQ(mServer.callCount("files/img/offer.zip"), 1u);
}

TEST_F(ImageLoaderTest, AtTheStartEntriesUnusedForThirtyDaysAndBadEntriesAreDropped)
{
    // The loader reads its index in init, so it is stopped while the files are prepared.
    image_loader::shutdown();
    const int64_t now = GSProtocol::getServerTimeCurrent();
    const std::string old = "http://h/old.png", recent = "http://h/recent.png", future = "http://h/future.png";
    const ImageInfos::ImageInfo oldInfo(old.c_str(), 0, 0, 0, "");
    const ImageInfos::ImageInfo recentInfo(recent.c_str(), 0, 0, 0, "");
    // Neither content is a real picture. At the start, an existing file is enough for sReady.
    writeDocument(oldInfo.getFilePath(), "old bytes");
    writeDocument(recentInfo.getFilePath(), "recent bytes");
    // Thirty days are 30 * 86400 = 2592000 seconds: exactly that age is dropped, one second less
    // is kept, and a time ahead of now is kept too. The remaining five are bad: an empty address,
    // a texture extension with slashes, a zip without a size, an address without an extension and
    // a repeated address.
    writeIndex({
        {{"url", old}, {"last_use", std::to_string(now - 2592000)}},
        {{"url", recent}, {"last_use", std::to_string(now - 2591999)}},
        {{"url", future}, {"last_use", std::to_string(now + 100)}},
        {{"url", ""}, {"last_use", std::to_string(now)}},
        {{"url", "http://h/bad.zip"}, {"ext", "/../../escape"}, {"w", "4"}, {"h", "4"}},
        {{"url", "http://h/sizeless.zip"}, {"ext", ".pvrtc"}},
        {{"url", "http://h/noextension"}},
        {{"url", recent}, {"last_use", std::to_string(now)}},
    });
    zyr_test::LogCapture log;
    zyr_test::AssertCapture asserts;
    image_loader::init();
    // Bad index entries are logged rather than raised as asserts, unlike the same values passed to
    // a variant's constructor.
    EXPECT_EQ(asserts.count(), 0u);
    EXPECT_EQ(log.count("ild/il: entry"), 5);
    EXPECT_EQ(image_loader::getNumEntries(), 2u);
    EXPECT_EQ(state(old), -1);
    EXPECT_FALSE(documentExists(oldInfo.getFilePath()));
    EXPECT_EQ(state(recent), image_loader::sReady);
    // The first of two equal addresses wins; the repeated one, with a newer time, does not refresh
    // it.
    EXPECT_EQ(image_loader::getLastUse(recent.c_str()), now - 2591999);
    // Kept although no file was written for it, so it has to be downloaded when asked for.
    EXPECT_EQ(state(future), image_loader::sNone);
    // "Dropped" counts the one expired entry; the five bad ones are not included.
    EXPECT_TRUE(log.contains("2 images kept from 'ild/il', 1 dropped"));

    // The cleaned index was written back at once.
    plist::Element* index = tools::loadPlistFromFile("ild/il", kDocuments);
    ASSERT_NE(index, nullptr);
    ASSERT_EQ(plist::getNumElems(index), 2u);
    EXPECT_EQ(std::string(plist::getString(plist::getElem(plist::getElemByIndex(index, 0), "url"), "")), recent);
    index->destroy();
}

// Config 0 with the platform's switch of image optimisation.
void setOptimisation(bool on)
{
    // Nests the switch as image_optimization, platforms, ios. Storing the config does not reach
    // the loader by itself; it takes over the value on EVENT_CONFIGS_APPLIED or at its start.
    plist::Element* root = plist::createElement(plist::tDict, nullptr, nullptr);
    const plist::Elem platforms = plist::addDict(plist::addDict(root, "image_optimization"), "platforms");
    plist::addBool(platforms, "ios", on);
    ASSERT_TRUE(config::setConfig(config::kConfigMain, root, config::MD5Text()));
}

TEST_F(ImageLoaderTest, OptimisationFollowsTheMainConfigAndWhenOffDropsCompressedEntriesAtTheStart)
{
    // Optimisation is on before this test stores a config.
    EXPECT_TRUE(image_loader::isImageOptimizationEnabled());
    Answers answers;
    auto callback = answerInto(answers);
    ImageInfos infos;
    infos.add(url("files/img/offer.zip").c_str(), 18, gameserver::kOfferPictureWidth, gameserver::kOfferPictureHeight,
              ".pvrtc");
    ASSERT_TRUE(image_loader::loadImage(infos, callback));
    ASSERT_TRUE(request(url("files/img/banner.png"), callback));
    ASSERT_TRUE(pumpUntil([&] { return answers.calls == 2; }));
    const std::string unzipped = infos.get()->getImagePath();
    ASSERT_TRUE(documentExists(unzipped));

    setOptimisation(false);
    struct Case
    {
        bool hasMask;
        uint64_t mask;
        bool expected;
    };
    // Only a replaced config 0 (or an event without a mask) is read again.
    const Case cases[] = {{true, 2, true}, {true, 3, false}};
    for (const Case& c : cases)
    {
        uint64_t mask = c.mask;
        event::fireEvent(EVENT_CONFIGS_APPLIED, c.hasMask ? &mask : nullptr);
        EXPECT_EQ(image_loader::isImageOptimizationEnabled(), c.expected) << c.mask;
    }
    setOptimisation(true);
    // Without a mask the loader cannot tell what changed, so it reads the config.
    event::fireEvent(EVENT_CONFIGS_APPLIED, nullptr);
    EXPECT_TRUE(image_loader::isImageOptimizationEnabled());
    setOptimisation(false);
    event::fireEvent(EVENT_CONFIGS_APPLIED, nullptr);
    EXPECT_FALSE(image_loader::isImageOptimizationEnabled());

    // Loaded entries stay until the next start; new requests take the plain variant.
    EXPECT_EQ(state(url("files/img/offer.zip")), image_loader::sReady);
    game_logic::special_offers::ResourceUrl resource;
    auto* plain = resource.add_hi_res_urls();
    plain->set_format("png");
    plain->set_url(url("files/img/icon.png"));
    auto* compressed = resource.mutable_pvrtc();
    compressed->set_format("pvrtc");
    compressed->set_url(url("files/img/offer.zip"));
    EXPECT_STREQ(ImageInfos(resource).get()->url.c_str(), url("files/img/icon.png").c_str());

    restart();
    // The stored config outlives the restart, so init already sees the switch off when it goes
    // through the index. It drops the compressed entry along with its unpacked texture, while the
    // plain picture stays ready.
    EXPECT_FALSE(image_loader::isImageOptimizationEnabled());
    EXPECT_EQ(state(url("files/img/offer.zip")), -1);
    EXPECT_FALSE(documentExists(unzipped));
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sReady);
}

TEST_F(ImageLoaderTest, InvalidRequestsAreRefusedAndWaitingCallbacksGoWithTheShutdown)
{
    zyr_test::AssertCapture asserts;
    Answers answers;
    // An empty set of variants and a null callback are refused by the same check, before an entry
    // is made.
    EXPECT_FALSE(image_loader::loadImage(ImageInfos(), answerInto(answers)));
    EXPECT_FALSE(image_loader::loadImage(ImageInfos(url("files/img/banner.png").c_str()), nullptr));
    EXPECT_EQ(asserts.countExpression("Invalid params! Ignore it..."), 2);
    EXPECT_EQ(image_loader::getNumEntries(), 0u);

    auto callback = answerInto(answers);
    ASSERT_TRUE(request(url("files/img/banner.png"), callback));
    // The callback is still held by this test, so a missing answer is due to the shutdown and not
    // to a released pointer.
    restart();
    // 40 frames of 0.05 s are 2 s of game time. Waiting for transfers in each one gives the
    // abandoned download every chance to arrive and be delivered.
    for (int frame = 0; frame < 40; ++frame)
    {
        awaitTransfers();
        app::update(0.05f);
        mClock.advanceSeconds(0.05f);
    }
    EXPECT_EQ(answers.calls, 0);
    // The download that the stop left running lands in no entry.
    EXPECT_EQ(image_loader::getNumEntries(), 1u);
    EXPECT_EQ(state(url("files/img/banner.png")), image_loader::sNone);
    EXPECT_EQ(imageFiles(), 0);
}
}  // namespace
