#include "XmppServer.h"

#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <algorithm>
#include <arpa/inet.h>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <netinet/in.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace xmppserver
{
namespace
{
// How long the server gets to open its port, and to stop after SIGTERM.
constexpr auto kStartTimeout = std::chrono::seconds(20);
constexpr auto kStopTimeout = std::chrono::seconds(10);
// How many free ports are tried when the one picked is taken meanwhile.
constexpr int kPortAttempts = 5;

bool writePem(const std::string& path, EVP_PKEY* key, X509* cert)
{
    FILE* f = std::fopen(path.c_str(), "w");
    if (!f)
        return false;
    const bool ok =
        key ? PEM_write_PrivateKey(f, key, nullptr, nullptr, 0, nullptr, nullptr) == 1 : PEM_write_X509(f, cert) == 1;
    return std::fclose(f) == 0 && ok;
}

bool addExtension(X509* cert, X509* issuer, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    X509V3_set_ctx(&ctx, issuer, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        return false;
    const bool ok = X509_add_ext(cert, ext, -1) == 1;
    X509_EXTENSION_free(ext);
    return ok;
}

// A certificate for `key` named `commonName`, valid for two days, signed by
// `issuerKey` under `issuer` (itself when null).
X509* makeCert(EVP_PKEY* key, const char* commonName, long serial, X509* issuer, EVP_PKEY* issuerKey)
{
    X509* cert = X509_new();
    if (!cert)
        return nullptr;
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), serial);
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 2 * 24 * 3600);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(commonName), -1, -1, 0);
    X509_set_issuer_name(cert, issuer ? X509_get_subject_name(issuer) : name);
    if (X509_sign(cert, issuerKey, EVP_sha256()) <= 0)
    {
        X509_free(cert);
        return nullptr;
    }
    return cert;
}

// `wanted` when it can be bound on loopback, or with 0 one the system picks;
// 0 when neither.
int pickFreePort(int wanted)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd < 0)
        return 0;
    // As the server binds it: a port whose last connections still linger may be taken.
    const int on = 1;
    ::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(static_cast<uint16_t>(wanted));
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof(addr);
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof(addr)) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    return port;
}

// Whether process `pid` itself listens on 127.0.0.1:port: a listening
// socket of that address in /proc/net/tcp among the process's open files.
// A port that accepts connections may be another program's, which took it
// between the pick of a free port and the server's bind.
bool listensOn(pid_t pid, int port)
{
    std::ifstream table("/proc/net/tcp");
    std::string line;
    std::getline(table, line);  // the header
    char wanted[16];
    std::snprintf(wanted, sizeof(wanted), "0100007F:%04X", static_cast<unsigned>(port));
    std::vector<std::string> sockets;
    while (std::getline(table, line))
    {
        // "sl local remote st tx:rx tr:when retrnsmt uid timeout inode ..."
        std::istringstream fields(line);
        std::string slot, local, remote, state, queues, timer, retransmits, uid, timeout, inode;
        if (fields >> slot >> local >> remote >> state >> queues >> timer >> retransmits >> uid >> timeout >> inode &&
            local == wanted && state == "0A")
            sockets.push_back("socket:[" + inode + "]");
    }
    if (sockets.empty())
        return false;
    std::error_code ec;
    for (const auto& fd : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", ec))
    {
        std::error_code unreadable;
        const std::string target = std::filesystem::read_symlink(fd.path(), unreadable).string();
        if (!unreadable && std::find(sockets.begin(), sockets.end(), target) != sockets.end())
            return true;
    }
    return false;
}

// Whether the server's log says that its port was taken.
bool portRefused(const std::string& logFile)
{
    std::ifstream log(logFile);
    std::string line;
    while (std::getline(log, line))
        if (line.find("Failed to open server port") != std::string::npos)
            return true;
    return false;
}

// Starts `args` (no shell) with its output appended to `logFile`.
pid_t spawn(const std::vector<std::string>& args, const std::string& logFile)
{
    std::vector<char*> argv;
    for (const std::string& a : args)
        argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, logFile.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    pid_t pid = -1;
    const int rc = posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    return rc == 0 ? pid : -1;
}
}  // namespace

bool makeCertificates(const std::string& dir, const std::vector<std::string>& names, std::string& caFile,
                      std::string& certFile, std::string& keyFile)
{
    caFile = dir + "/ca.pem";
    certFile = dir + "/server-cert.pem";
    keyFile = dir + "/server-key.pem";
    EVP_PKEY* caKey = EVP_EC_gen("P-256");
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* ca = caKey ? makeCert(caKey, "Test chat CA", 1, nullptr, caKey) : nullptr;
    X509* cert = nullptr;
    bool ok = false;
    if (ca && key)
    {
        // Extensions go in before signing: sign again after adding them.
        ok = addExtension(ca, ca, NID_basic_constraints, "critical,CA:TRUE") &&
             addExtension(ca, ca, NID_key_usage, "critical,keyCertSign,cRLSign") &&
             X509_sign(ca, caKey, EVP_sha256()) > 0;
        cert = ok ? makeCert(key, names.empty() ? "localhost" : names[0].c_str(), 2, ca, caKey) : nullptr;
        std::string san;
        for (const std::string& n : names)
            san += (san.empty() ? "DNS:" : ",DNS:") + n;
        ok = cert && addExtension(cert, ca, NID_subject_alt_name, san) &&
             addExtension(cert, ca, NID_basic_constraints, "CA:FALSE") && X509_sign(cert, caKey, EVP_sha256()) > 0 &&
             writePem(caFile, nullptr, ca) && writePem(certFile, nullptr, cert) && writePem(keyFile, key, nullptr);
    }
    X509_free(cert);
    X509_free(ca);
    EVP_PKEY_free(key);
    EVP_PKEY_free(caKey);
    return ok;
}

XmppServer::~XmppServer()
{
    stop();
}

bool XmppServer::writeConfig()
{
    // Client connections only, on loopback, encryption required; rooms keep
    // no history (the game server serves it) and are open on first presence.
    const std::string d = mDir;
    std::ofstream out(mConfig + ".tmp");
    out << "pidfile = \"" << d << "/prosody.pid\"\n"
        << "data_path = \"" << d << "/data\"\n"
        << "log = { debug = \"" << d << "/prosody.log\"; error = \"" << d << "/prosody.err\" }\n"
        << "daemonize = false\n"
        // CI may run the tests as root; the server then stays root rather
        // than switching to the package's user, which cannot read the folder.
        << "run_as_root = true\n"
        << "interfaces = { \"127.0.0.1\" }\n"
        << "local_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_interfaces = { \"127.0.0.1\" }\n"
        << "c2s_ports = { " << mPort << " }\n"
        << "c2s_direct_tls_ports = {}\n"
        << "legacy_ssl_ports = {}\n"
        << "s2s_ports = {}\n"
        << "http_ports = {}\n"
        << "https_ports = {}\n"
        << "c2s_require_encryption = true\n"
        << "allow_registration = false\n"
        << "authentication = \"internal_plain\"\n"
        << "storage = \"internal\"\n"
        << "certificates = \"" << d << "/certs\"\n"
        << "plugin_paths = { \"" << d << "/plugins\" }\n"
        << "modules_enabled = { \"roster\"; \"saslauth\"; \"tls\"; \"disco\"; \"ping\"; \"posix\"; \"admin_shell\" }\n"
        << "modules_disabled = { \"s2s\"; \"offline\" }\n"
        << "VirtualHost \"" << domain() << "\"\n"
        << "  ssl = { certificate = \"" << mCertFile << "\"; key = \"" << mKeyFile << "\" }\n"
        << "  modules_enabled = { \"room_no_subject\" }\n"
        << "Component \"" << mucDomain() << "\" \"muc\"\n"
        << "  ssl = { certificate = \"" << mCertFile << "\"; key = \"" << mKeyFile << "\" }\n"
        << "  modules_enabled = { \"muc_plain_join\" }\n"
        << "  muc_room_default_history_length = 0\n"
        << "  max_history_messages = 0\n"
        << "  muc_room_locking = false\n"
        << "  restrict_room_creation = false\n";
    out.close();
    if (!out)
        return false;
    // The chat joins a room with a plain directed presence, without the MUC
    // element; the server's room module wants one, so this one adds it (and
    // asks for no history) before the room sees the presence.
    std::filesystem::create_directories(d + "/plugins");
    std::ofstream plugin(d + "/plugins/mod_muc_plain_join.lua");
    plugin << "local st = require \"util.stanza\";\n"
              "module:hook(\"presence/full\", function(event)\n"
              "  local s = event.stanza;\n"
              "  if s.attr.type == nil and not s:get_child(\"x\", \"http://jabber.org/protocol/muc\") then\n"
              "    s:tag(\"x\", { xmlns = \"http://jabber.org/protocol/muc\" })"
              ":tag(\"history\", { maxstanzas = \"0\" }):up():up();\n"
              "  end\n"
              "end, 100);\n";
    plugin.close();
    if (!plugin)
        return false;
    // The game's rooms have no subject, and its chat reads every message as
    // a chat message: the subject message a room sends on each join (an
    // empty subject, no body) is not delivered.
    std::ofstream noSubject(d + "/plugins/mod_room_no_subject.lua");
    noSubject << "module:hook(\"message/full\", function(event)\n"
                 "  local s = event.stanza;\n"
                 "  if s.attr.type == \"groupchat\" and s:get_child(\"subject\") and not s:get_child(\"body\") then\n"
                 "    return true;\n"
                 "  end\n"
                 "end, 100);\n";
    noSubject.close();
    if (!noSubject)
        return false;
    std::error_code ec;
    std::filesystem::rename(mConfig + ".tmp", mConfig, ec);
    return !ec;
}

bool XmppServer::runControl(const std::vector<std::string>& args)
{
    std::vector<std::string> all = {"prosodyctl", "--config", mConfig};
    all.insert(all.end(), args.begin(), args.end());
    const pid_t pid = spawn(all, mDir + "/prosodyctl.log");
    if (pid <= 0)
        return false;
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR)
    {
    }
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

bool XmppServer::closeSession(const std::string& jid)
{
    // The shell quotes each argument itself: c2s:close("<jid>").
    return mPid > 0 && runControl({"shell", "c2s", "close", jid});
}

bool XmppServer::start(const std::vector<Account>& accounts, int port)
{
    stop();
    char pattern[] = "/tmp/zyr_xmpp_XXXXXX";
    if (!::mkdtemp(pattern))
    {
        std::fprintf(stderr, "xmppserver: cannot make a temporary folder\n");
        return false;
    }
    mDir = pattern;
    std::error_code ec;
    std::filesystem::create_directories(mDir + "/data", ec);
    std::filesystem::create_directories(mDir + "/certs", ec);
    mConfig = mDir + "/prosody.cfg.lua";
    mPort = port >= 0 && port <= 65535 ? pickFreePort(port) : 0;
    if (!mPort && port > 0)
    {
        std::fprintf(stderr, "xmppserver: the port %d cannot be bound on 127.0.0.1\n", port);
        return false;
    }
    if (!mPort || !makeCertificates(mDir, {domain(), mucDomain()}, mCaFile, mCertFile, mKeyFile) || !writeConfig())
    {
        std::fprintf(stderr, "xmppserver: cannot prepare %s\n", mDir.c_str());
        return false;
    }
    for (const Account& a : accounts)
    {
        if (!runControl({"register", a.user, domain(), a.password}))
        {
            std::fprintf(stderr, "xmppserver: cannot register %s (see %s/prosodyctl.log)\n", a.user.c_str(),
                         mDir.c_str());
            return false;
        }
    }
    // A free port picked by the system may be taken by another program
    // before the server binds it: the server then runs without it, and
    // another free port is tried.
    for (int attempt = 1;; ++attempt)
    {
        switch (launch())
        {
        case Launch::Listening:
            return true;
        case Launch::PortTaken:
            if (port == 0 && attempt < kPortAttempts && (mPort = pickFreePort(0)) != 0 && writeConfig())
                continue;
            std::fprintf(stderr, "xmppserver: the port %d was taken by another program (see %s)\n", mPort,
                         mDir.c_str());
            stop();
            return false;
        case Launch::Failed:
            stop();
            return false;
        }
    }
}

XmppServer::Launch XmppServer::launch()
{
    const std::string log = mDir + "/prosody.log";
    std::error_code ec;
    std::filesystem::remove(log, ec);
    mPid = spawn({"prosody", "--config", mConfig, "-F"}, mDir + "/prosody.out");
    if (mPid <= 0)
    {
        std::fprintf(stderr, "xmppserver: cannot start prosody\n");
        mPid = -1;
        return Launch::Failed;
    }
    const auto deadline = std::chrono::steady_clock::now() + kStartTimeout;
    while (!listensOn(mPid, mPort))
    {
        int status = 0;
        if (::waitpid(mPid, &status, WNOHANG) == mPid)
        {
            std::fprintf(stderr, "xmppserver: prosody ended before it opened port %d (see %s)\n", mPort, mDir.c_str());
            mPid = -1;
            return Launch::Failed;
        }
        if (portRefused(log))
        {
            stopServer();
            return Launch::PortTaken;
        }
        if (std::chrono::steady_clock::now() > deadline)
        {
            std::fprintf(stderr, "xmppserver: prosody did not open port %d (see %s)\n", mPort, mDir.c_str());
            return Launch::Failed;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return Launch::Listening;
}

void XmppServer::stop()
{
    stopServer();
    if (!mDir.empty() && !std::getenv("ZYR_KEEP_XMPP_DIR"))
    {
        std::error_code ec;
        std::filesystem::remove_all(mDir, ec);
    }
    mDir.clear();
}

void XmppServer::stopServer()
{
    if (mPid > 0)
    {
        ::kill(mPid, SIGTERM);
        const auto deadline = std::chrono::steady_clock::now() + kStopTimeout;
        int status = 0;
        while (::waitpid(mPid, &status, WNOHANG) == 0)
        {
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill(mPid, SIGKILL);
                ::waitpid(mPid, &status, 0);
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        mPid = -1;
    }
}
}  // namespace xmppserver
