#pragma once

#include <string>
#include <sys/types.h>
#include <vector>

// A real XMPP server (Debian's prosody) run on 127.0.0.1 for the chat's tests:
// its own CA and certificate, configuration, accounts, data and logs in a
// temporary folder, started as a child process and stopped with the object.
namespace xmppserver
{
struct Account
{
    std::string user;  // node part; the domain is always "localhost"
    std::string password;
};

class XmppServer
{
public:
    XmppServer() = default;
    ~XmppServer();
    XmppServer(const XmppServer&) = delete;
    XmppServer& operator=(const XmppServer&) = delete;

    // Makes the folder, the certificates and the configuration, registers the
    // accounts, starts the server and waits until it listens on its port
    // itself. False (with a line on the standard error) on any failure.
    // The port 0 is any free one; another one must be free, and one that
    // another program takes before the server binds it is a failure.
    bool start(const std::vector<Account>& accounts, int port = 0);
    // Stops the server and reaps it; the folder is removed. Safe to repeat.
    void stop();

    // Ends the sessions of a full or bare JID as the server does when it
    // closes a stream without an error (through its admin shell).
    bool closeSession(const std::string& jid);

    bool running() const { return mPid > 0; }
    int port() const { return mPort; }
    const std::string& caFile() const { return mCaFile; }
    const std::string& folder() const { return mDir; }
    static const char* domain() { return "localhost"; }
    static const char* mucDomain() { return "conference.localhost"; }

private:
    enum class Launch
    {
        Listening,
        PortTaken,  // by another program, after the pick
        Failed,
    };
    // Starts prosody on mPort and waits until it listens there itself.
    Launch launch();
    // Stops and reaps the server, keeping the folder.
    void stopServer();
    bool writeConfig();
    bool runControl(const std::vector<std::string>& args);

    std::string mDir;
    std::string mConfig;
    std::string mCaFile;
    std::string mCertFile;
    std::string mKeyFile;
    int mPort = 0;
    pid_t mPid = -1;
};

// Makes a test CA and a server certificate signed by it for the names given
// (as DNS names), with OpenSSL's API. PEM files; false on failure.
bool makeCertificates(const std::string& dir, const std::vector<std::string>& names, std::string& caFile,
                      std::string& certFile, std::string& keyFile);
}  // namespace xmppserver
