// The news paths of the game mode: the state answer built for the server's
// address and clock, and the view, click and vote reports into the transcript.
#include "GameMode.h"

#include "news.pb.h"

#include <algorithm>
#include <cstdio>
#include <istream>
#include <string>

namespace gameserver
{
namespace
{
namespace news = game_logic::news;

// The neutral text goes into the single title field, and each language pair becomes an entry in
// the separate titles list. An empty list of pairs leaves the item with its neutral title alone.
void addTitle(news::News& item, const char* neutral, std::initializer_list<std::pair<const char*, const char*>> own)
{
    item.mutable_title()->set_text(neutral);
    for (auto [language, text] : own)
    {
        news::Title* title = item.add_titles();
        title->set_text(text);
        title->set_language(language);
    }
}

// Fills the message the same way as addTitle does the title. The two lists are independent, so an
// item can have a German title and no German message, as the fleet item does.
void addText(news::News& item, const char* neutral, std::initializer_list<std::pair<const char*, const char*>> own)
{
    item.mutable_message()->set_text(neutral);
    for (auto [language, text] : own)
    {
        news::Message* message = item.add_messages();
        message->set_text(text);
        message->set_language(language);
    }
}

// The item is created inside the answer, and the returned reference points to that stored item, so
// the caller's later changes go straight into the answer. It must not outlive the answer. The base
// address must end with a slash, because "files/img/" is appended to it directly.
news::News& addItem(news::NewsServiceResponse& answer, const std::string& base, const char* id, int64_t start,
                    int64_t end, const char* picture)
{
    news::News& item = *answer.add_news();
    item.set_id(id);
    item.set_start_time(uint32_t(start));
    item.set_end_time(uint32_t(end));
    // Both resolutions get the same picture address, so a test cannot tell from the file request
    // which of them the client chose.
    for (news::ImageType type : {news::IMAGE_HIGH_RESOLUTION, news::IMAGE_STANDARD_RESOLUTION})
    {
        news::Image* image = item.add_images();
        image->set_type(type);
        image->set_url(base + "files/img/" + picture);
    }
    return item;
}
}  // namespace

// Item times are offsets from `now`, so the set looks the same whenever the server runs: all four
// items have already started, and only the short sale ends within minutes. Nothing is kept between
// calls.
std::string newsStateAnswer(const std::string& base, int64_t now)
{
    news::NewsServiceResponse answer;
    // Two items that start together, the later one listed first.
    news::News& fleet = addItem(answer, base, "fleet_update", now - 3600, now + 86400, "news/fleet.png");
    addTitle(fleet, "Fleet update", {{"russian", "Обновление флота"}, {"german", "Flotten-Update"}});
    addText(fleet, "New ships are in the star port.", {{"russian", "Новые корабли в порту."}});
    fleet.set_like_count(12);
    fleet.set_dislike_count(3);
    fleet.set_forum_url("http://127.0.0.1/forum/fleet");
    news::News& event = addItem(answer, base, "space_event", now - 3600, now + 86400, "news/event.png");
    addTitle(event, "Space event", {{"german", "Weltraum-Ereignis"}});
    addText(event, "The event starts soon.", {});
    // The item is already on show while its event lies ahead: the event starts two hours from now,
    // well inside the item's 24 hours.
    event.set_event_start_time(uint32_t(now + 7200));
    // One that ends a few minutes into the session.
    news::News& sale = addItem(answer, base, "short_sale", now - 600, now + 300, "news/sale.png");
    addTitle(sale, "Short sale", {});
    addText(sale, "Only for a few minutes.", {});
    sale.set_voted(true);
    // One whose picture the file area answers with 404.
    news::News& lost = addItem(answer, base, "lost_picture", now - 600, now + 86400, "missing.png");
    addTitle(lost, "Lost picture", {});
    addText(lost, "Never shown.", {});

    news::PrivateMessage& message = *answer.add_private_messages();
    message.set_id("pm_welcome");
    message.set_value_2(1);
    message.mutable_title()->set_text("Welcome back");
    message.mutable_message()->set_text("Hello, commander.");
    // The player name placeholder is sent unreplaced and appears twice, so a client that fills in
    // just the first one shows it.
    news::Message* own = message.add_messages();
    own->set_text("Hello, %player_name%! Good luck, %player_name%.");
    own->set_language("english");
    message.set_forum_url("https://127.0.0.1/forum/welcome");

    news::MessageOfTheDay& motd = *answer.mutable_message_of_the_day();
    motd.mutable_message()->set_text("Message of the day: keep your shields up.");
    motd.set_interval(14400);
    return answer.SerializeAsString();
}

// Each line adds one call number, so several lines with the same word add up. "news_state_fails 2"
// makes the second state request fail. Numbers count from 1, which is why 0 is refused. An unknown
// word returns false before anything is read from the stream, leaving its arguments for another
// parser.
bool GameMode::takeNewsScenarioLine(const std::string& word, std::istream& words)
{
    std::vector<uint32_t>* calls = word == "news_state_fails"        ? &mNewsFailedCalls
                                   : word == "news_state_unparsable" ? &mNewsUnparsableCalls
                                                                     : nullptr;
    uint32_t call = 0;
    if (!calls || !(words >> call) || call == 0)
        return false;
    calls->push_back(call);
    return true;
}

void GameMode::installNews(GameServer& server)
{
    server.setHandler("proto_gs_api/news/state", withScenario([this](const Call& call) {
                          uint32_t number = 0;
                          {
                              // The call is counted and recorded under one lock, so the numbers
                              // follow the transcript order even with parallel requests. The rest
                              // of the handler uses its own copy of the number.
                              std::lock_guard<std::mutex> guard(mLock);
                              number = ++mNewsStateCalls;
                              TranscriptAction request;
                              request.name = "news/state";
                              // Only the byte count of the value goes into the transcript: a value
                              // of four bytes is recorded as "is_debug=raw:4".
                              request.args = {"is_debug=raw:" + std::to_string(call.arg("is_debug").size())};
                              recordRequest(request);
                          }
                          const auto named = [number](const std::vector<uint32_t>& calls) {
                              return std::find(calls.begin(), calls.end(), number) != calls.end();
                          };
                          // The failure list is checked first, so a call named in both lists gets
                          // the error. The request is already in the transcript by then.
                          if (named(mNewsFailedCalls))
                          {
                              // The flush makes the line appear at once when the output goes to a
                              // pipe or a file, where it would otherwise wait in the buffer.
                              printf("gameserver: scenario: news state call %u fails\n", number);
                              fflush(stdout);
                              return Reply::error(500, "NEWS_UNAVAILABLE", "scenario: the news state fails");
                          }
                          // Here the reply itself reports success and just its data is broken,
                          // which tests the client's parsing rather than its handling of errors.
                          // The length byte announces 127 bytes, but two follow.
                          if (named(mNewsUnparsableCalls))
                          {
                              printf("gameserver: scenario: news state call %u is no news state\n", number);
                              fflush(stdout);
                              // A news item (field 1) whose length runs past the end.
                              return Reply::success(std::string("\x0a\x7f\x0a\x02", 4), serverTimeNow());
                          }
                          return Reply::success(newsStateAnswer(mServer->baseUrl(), serverTimeNow()), serverTimeNow());
                      }));
    struct Report
    {
        const char* path;
        const char* name;
        std::initializer_list<const char*> keys;
    };
    // The table is static because each handler below keeps a reference to its row and runs long
    // after this method has returned.
    static const Report kReports[] = {
        {"proto_gs_api/news/news_view", "news/news_view", {"news_id"}},
        {"proto_gs_api/news/news_click_forum_thread", "news/news_click_forum_thread", {"news_id"}},
        {"proto_gs_api/news/news_vote", "news/news_vote", {"news_id", "vote"}},
        {"proto_gs_api/news/private_message_view", "news/private_message_view", {"message_id"}},
        {"proto_gs_api/news/private_message_click_forum_thread",
         "news/private_message_click_forum_thread",
         {"message_id"}},
        {"proto_gs_api/news/private_message_click_support", "news/private_message_click_support", {"message_id"}},
    };
    // A report changes nothing but the transcript: after a vote the next state answer has the same
    // counts. Arguments are written in the order of the row's keys, whatever the request's order,
    // for example "news_id=s:fleet_update".
    for (const Report& report : kReports)
        server.setHandler(report.path, withScenario([this, &report](const Call& call) {
                              std::lock_guard<std::mutex> guard(mLock);
                              TranscriptAction request;
                              request.name = report.name;
                              for (const char* key : report.keys)
                                  request.args.push_back(std::string(key) + "=s:" + call.arg(key));
                              recordRequest(request);
                              return Reply::success("", serverTimeNow());
                          }));
}
}  // namespace gameserver
