#pragma once

// Every event number of the system, with who fires it and what its one
// pointer-sized value carries. "Reserved" numbers are listened to but never
// fired. Numbers not listed are free.
enum EventId : unsigned char
{
    // id                                  fired by              | meaning                                     | data
    EVENT_APP_ACTIVE = 1,              // application object | became active                               | none
    EVENT_APP_WILL_RESIGN_ACTIVE = 2,  // application object | will resign active                          | none
    EVENT_TOUCHES = 3,                 // application object | touches, in design units                    | InputEvent*
    EVENT_PAGE_MANAGER_RESERVED = 4,   // reserved           | handled by the page manager                 |
    EVENT_INITIAL_LOADING_COMPLETE = 5,  // application object | initial loading complete                    | none
    EVENT_MEMORY_WARNING = 6,            // application object | platform memory warning                      | none
    EVENT_ALLOCATION_FAILED =
        7,  // allocation         | an allocation failed                        | requested size as the pointer value
    EVENT_LOCAL_NOTIFICATION =
        8,  // notifications      | a local notification was received           | its tag as the pointer value
    EVENT_NOTIFICATIONS_AVAILABILITY =
        9,  // notifications      | notification availability changed           | new state as the pointer value
    EVENT_CONTENT_RESERVED_10 = 10,  // reserved           | listened to by downloadable content         |
    EVENT_FRAME_BEGIN = 11,          // renderer           | frame begin                                 | none
    EVENT_FRAME_END = 12,            // renderer           | frame end                                   | none
    EVENT_ENTERED_BACKGROUND = 13,   // application object | entered background                          | none
    EVENT_ENTERING_FOREGROUND = 14,  // application object | entering foreground                         | none
    EVENT_ENGINE_SHUTDOWN = 15,      // application object | shutting down, before any module stops      | none
    EVENT_SCREEN_RESIZED = 20,       // renderer           | screen resized                              | none
    EVENT_DEBUG_DRAW = 21,           // debug drawing      | debug-draw hook, fired after 22             | none
    EVENT_DEBUG_DRAW_FIRST = 22,     // debug drawing      | debug-draw hook, fired first by the flush   | none
    EVENT_CONFIG_CHECK_FINISHED =
        30,                      // configs            | config update check finished                | int32_t* result
    EVENT_CONFIGS_APPLIED = 31,  // configs            | waiting config versions applied             | uint64_t* mask of
                                 // replaced configs (may be 0)
    EVENT_CONFIG_RESERVED_32 = 32,         // reserved           | listened to by configs                      |
    EVENT_CONTENT_REQUEST_COMPLETE = 33,   // downloadable content | content update check finished            | int32_t*
                                           // error, 0 success (-1, -2002 failures)
    EVENT_CONTENT_DOWNLOAD_PROGRESS = 34,  // downloadable content | download progress                        | 0..10000
                                           // (1/100 %) as the pointer value
    EVENT_CONTENT_DOWNLOADING_COMPLETE = 35,  // downloadable content | all pending downloads finished        | success
                                              // flag as the pointer value (null = failure)
    EVENT_CONTENT_APPLIED =
        36,  // downloadable content | one archive downloaded and applied       | const char* content name
    EVENT_CONTENT_DOWNLOADING_ERROR =
        37,  // downloadable content | one download failed or was cancelled     | const char* content name
    EVENT_CONTENT_REGISTRY_REBUILT = 38,  // downloadable content | registry rebuilt from the config         | none
    EVENT_CONTENT_RESERVED_39 = 39,       // reserved           | listened to by downloadable content         |
    EVENT_TASK_FINISHED = 50,  // tasks              | a task finished                             | task::TaskFinished*
                               // {task, result, cancelled}
    EVENT_AD_SHOW_FINISHED =
        61,  // advertising glue   | an ad show finished                         | record {ad network, result}
    EVENT_AD_LOAD_FINISHED =
        62,  // advertising glue   | an ad load finished                         | record {ad network, result}
    EVENT_PRODUCT_INFO = 66,  // purchases          | product information arrived                 | none
    EVENT_PURCHASE_FINISHED =
        67,  // purchases          | a purchase finished                         | the purchase record
    EVENT_PURCHASE_QUEUE_EMPTY = 68,   // purchases          | nothing left to process                     | none
    EVENT_SOUND_SOURCE_FINISHED = 70,  // sound              | a sound source finished                     | the source
    EVENT_MUSIC_FINISHED =
        72,  // music              | a music track finished                      | const char* track name
    EVENT_LOADING_PROGRESS =
        75,  // resource loader    | loading progress                            | 0..100 as the pointer value
    EVENT_LOADING_ENDED = 76,  // resource loader    | a background loading run ended              | 1 when cancelled,
                               // else 0, as the pointer value
    EVENT_GS_REQUEST_FINISHED =
        80,  // game-server protocol | a request finished, failed or was cancelled | GSProtocol::Response*
    EVENT_GS_QUEUE_EMPTY = 81,  // game-server protocol | a request queue became empty             | the queue
    EVENT_GS_REQUEST_SLOW =
        82,  // game-server protocol | a request is slow or being retried       | record with the request
    EVENT_GS_REQUEST_RETRY =
        83,  // game-server protocol | a request will be retried                | record {request, attempt count}
    EVENT_GAME_SOUND_FINISHED =
        90,  // game sounds        | a game sound finished                       | the game sound
    EVENT_PUSH_TOKEN_REGISTERED =
        95,  // notifications      | push-token registration finished            | the result, null on failure
    EVENT_GAME_SERVICES_STATE = 100,  // game services      | login changed                               | 1 logged in,
                                      // 2 cancelled or failed, 0 logged out, as the pointer value
    EVENT_ACHIEVEMENTS_RESERVED = 101,  // reserved           | listened to by the game's achievements      |
    EVENT_RESERVED_106 = 106,           // reserved           | unregistered by the application object at shutdown |
    EVENT_CHAT_MESSAGE = 110,  // chat               | a chat message arrived                      | the message
    EVENT_CHAT_ERROR = 111,    // chat               | connection state changed: connected or failed | none
    EVENT_CHAT_STATE = 112,    // chat               | released after a requested disconnect       | none
    EVENT_CHAT_CREDENTIALS =
        113,  // chat               | a room joined, its history delivered        | room index as the pointer value
    EVENT_ACCOUNT_IDENTITY = 116,  // account            | identity set or confirmed                   | none
    EVENT_ACCOUNT_SERVICE_STATE =
        117,  // account            | a service changed state                     | service number as the pointer value
    EVENT_ACCOUNT_CONTROL_PARAMS = 118,  // account            | control parameters (define service) answered | none
    EVENT_LANGUAGE_CHANGED = 120,        // localisation       | language changed                            | none
    EVENT_ATLAS_LOAD_FAILED = 121,  // materials          | an atlas failed to load                     | record {kind
                                    // 0..5, text of at most 128 characters}
    EVENT_MAP_TOUCHED = 128,        // game               | the map was touched                         | the touch data
    EVENT_GAME_NETWORK_ERROR =
        129,  // game               | game network error                          | the error information
    EVENT_STAR_BASE_LOADED = 130,  // game               | star base loaded                            | the star base
    EVENT_SCENE_LOADED = 131,      // game               | scene loaded                                | the star base
    EVENT_STAR_BASE_RELEASING =
        132,  // game               | current star base about to be released      | the star base
    EVENT_BATTLE_START_CONFIRMED = 133,  // game               | server confirmed a battle start (attack base) | none
    EVENT_MATCH_ANSWERED =
        134,  // game               | server answered a match request             | the response record
    EVENT_PLAYER_NAME_CHANGE = 135,  // game               | answer to a player-name change              | record
                                     // {result: 0 accepted, 1/2/4 refused, 3 empty name; name}
    EVENT_PLAYER_ONLINE =
        136,  // game               | answer to a player-online query             | record {player id, online flag}
    EVENT_ATTACK_STATUS = 137,         // game               | attack status changed                       | none
    EVENT_GAME_CONTENT_CHECKED = 139,  // game               | own content download: check finished        | none
    EVENT_GAME_CONTENT_DOWNLOADED =
        140,  // game               | own content download: download finished     | pointer to a flag byte
    EVENT_GAME_CONTENT_PROGRESS = 141,  // game               | own download progress moved a whole percent | none
    EVENT_MAIN_PAGE_READY = 142,        // game               | the main page became ready                  | none
    EVENT_GAME_CONTENT_CHECK_RESULT =
        143,  // game               | own content download: check result          | a size as the pointer value
    EVENT_NEWS_CHANGED = 144,         // game               | news changed                                | none
    EVENT_OFFERS_RESERVED_145 = 145,  // reserved           | listened to by special offers               |
    EVENT_OFFERS_RESERVED_146 = 146,  // reserved           | listened to by special offers               |
    EVENT_IMAGE_DOWNLOADED = 147,     // game               | an image download finished                  | none
    EVENT_GAME_SHUT_DOWN = 148,       // game               | the game was shut down                      | none
    EVENT_STAR_BASE_REENTERED = 149,  // game               | star base re-entered without restart        | none
    EVENT_VIP_LEVEL_CHANGED = 150,    // game               | VIP level changed                           | none
};
