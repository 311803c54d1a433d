// gameserver --port P --data DIR [--key SIGNING_KEY] [--cert CERT.pem --cert-key KEY.pem]
//            [--own-profile FILE [--client-data DIR] [--scenario FILE] [--player-id ID] [--receipt-key KEY]]
//            [--chat-account FILE] [--session-clock FILE]
// Serves the game's protocol on 127.0.0.1 until interrupted: each path
// answers the bytes of DIR/<path> as its data. With an own profile it plays
// the game's server: the own base, the player actions and their transcript,
// printed when it stops. With a chat account (the file the xmppserver
// program writes) it answers the chat's credentials and histories for it.
// With a session clock (the file a scripted qor run publishes its clock in)
// every time it answers is the run's own.
#include "ChatMode.h"
#include "FileArea.h"
#include "GameMode.h"
#include "GameServer.h"
#include "ServerClock.h"

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>

namespace
{
void usage()
{
    fprintf(stderr, "usage: gameserver --port P --data DIR [--key SIGNING_KEY] [--cert CERT.pem --cert-key KEY.pem]\n"
                    "                  [--own-profile FILE [--client-data DIR] [--scenario FILE] [--player-id ID]\n"
                    "                   [--receipt-key KEY]]\n"
                    "                  [--chat-account FILE] [--session-clock FILE]\n");
}
}  // namespace

int main(int argc, char** argv)
{
    gameserver::Options options;
    gameserver::GameModeOptions game;
    std::string chatAccountFile;
    std::string sessionClockFile;
    for (int i = 1; i < argc; ++i)
    {
        const std::string name = argv[i];
        if (i + 1 >= argc)
        {
            usage();
            return 2;
        }
        const char* value = argv[++i];
        if (name == "--port")
            options.port = atoi(value);
        else if (name == "--data")
            options.dataDir = value;
        else if (name == "--key")
            options.signingKey = value;
        else if (name == "--cert")
            options.certFile = value;
        else if (name == "--cert-key")
            options.keyFile = value;
        else if (name == "--own-profile")
            game.ownProfileFile = value;
        else if (name == "--client-data")
            game.clientDataDir = value;
        else if (name == "--scenario")
            game.scenarioFile = value;
        else if (name == "--player-id")
            game.playerId = value;
        else if (name == "--receipt-key")
            game.receiptKey = value;
        else if (name == "--chat-account")
            chatAccountFile = value;
        else if (name == "--session-clock")
            sessionClockFile = value;
        else
        {
            usage();
            return 2;
        }
    }

    // Started by a script (scripts/run.sh), the server must not outlive it,
    // even when the script is killed outright: the kernel sends SIGTERM, which
    // ends the wait below, when the parent goes.
    const pid_t parent = getppid();
    prctl(PR_SET_PDEATHSIG, SIGTERM);
    if (getppid() != parent)
        return 0;  // the parent went before the request took effect

    sigset_t signals;
    sigemptyset(&signals);
    sigaddset(&signals, SIGINT);
    sigaddset(&signals, SIGTERM);
    // Blocked before the server's threads start, so that only sigwait takes them.
    pthread_sigmask(SIG_BLOCK, &signals, nullptr);

    if (!sessionClockFile.empty())
        gameserver::setServerClock(gameserver::sessionClockFile(sessionClockFile));
    gameserver::GameServer server;
    gameserver::GameMode gameMode;
    if (!game.ownProfileFile.empty() && !gameMode.install(server, game))
        return 1;
    gameserver::ChatMode chat;
    if (!chatAccountFile.empty())
    {
        xmppserver::ChatAccount account;
        std::string why;
        if (!xmppserver::readChatAccountFile(chatAccountFile, account, why))
        {
            fprintf(stderr, "gameserver: the chat account '%s' is refused: %s\n", chatAccountFile.c_str(), why.c_str());
            return 2;
        }
        chat.install(server);
        chat.setCredentials(gameserver::loopbackChatCredentials(account));
    }
    gameserver::installFileArea(server);
    if (!server.start(options))
    {
        fprintf(stderr, "gameserver: cannot serve on 127.0.0.1:%d\n", options.port);
        return 1;
    }
    printf("gameserver listening on %s\n", server.baseUrl().c_str());
    fflush(stdout);
    int received = 0;
    sigwait(&signals, &received);
    server.stop();
    if (!game.ownProfileFile.empty())
    {
        const std::vector<gameserver::TranscriptAction> transcript = gameMode.transcript();
        printf("gameserver transcript: %zu actions, %zu batches accepted\n", transcript.size(),
               gameMode.batchesAccepted());
        for (const gameserver::TranscriptAction& action : transcript)
            printf("  %s\n", action.toString().c_str());
        for (const std::string& problem : gameMode.problems())
            printf("gameserver problem: %s\n", problem.c_str());
        fflush(stdout);
    }
    return 0;
}
