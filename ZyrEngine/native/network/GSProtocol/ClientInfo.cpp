#include "app/App.h"
#include "core/Assert.h"
#include "core/EventIds.h"
#include "core/Log.h"
#include "core/PlatformCallbacks.h"
#include "network/GSProtocol/GSProtocol.h"
#include "network/NetworkSettings.h"
#include "network/protocol/KeyValues.h"
#include "tools/Tools.h"

#include <cstring>

// The client information sent with every request, its upkeep through the
// account and language events, and the filling and signing of one request.
namespace GSProtocol
{
namespace
{
gs_protocol::Request* gRequest = nullptr;  // shared by every request; created on first use
ClientSources gSources;
bool gDebug = false;
bool gDefineServiceURLDisabled = false;

const char* kPlatform = "ios";

// Platform client-information kinds.
enum ClientInfoKind : int32_t
{
    ciDeviceModel = 0,
    ciSystemName = 1,
    ciSystemVersion = 2,
    ciTimeZone = 3,
    ciLocale = 5,
    ciBundleId = 6,
    ciDeviceVendor = 7,
};

const char* accountId()
{
    const char* id = gSources.getAccountId ? gSources.getAccountId() : nullptr;
    return id ? id : "";
}

bool isAuthenticated()
{
    return gSources.isAuthenticated && gSources.isAuthenticated();
}

const char* controlParam(const char* name)
{
    const char* value = gSources.getControlParam ? gSources.getControlParam(name) : nullptr;
    return value ? value : "";
}

const char* languageName()
{
    const char* name = gSources.getLanguageName ? gSources.getLanguageName() : nullptr;
    return name ? name : "";
}

// One platform text; false (with its line) when the platform has none.
bool platformValue(int32_t kind, const char* name, std::string* field)
{
    platform::TextAnswer text;
    if (!platform::getClientInfo(kind, text))
    {
        ZYR_LOG_ERROR("Couldn't fill client info: fail to get platform '%s' param!", name);
        return false;
    }
    field->assign(text.c_str(), text.length());
    return true;
}
}  // namespace

gs_protocol::Request& getSharedRequest()
{
    if (!gRequest)
        gRequest = new gs_protocol::Request();
    return *gRequest;
}

bool initClientInfo()
{
    gs_protocol::ClientInfo* info = getSharedRequest().mutable_client_info();
    const app::InitParams& params = app::getInitParams();

    gs_protocol::ClientInfo_Env* env = info->mutable_env();
    env->set_type(gs_protocol::ClientInfo_EnvType_ENV_TYPE_1);
    env->set_platform(kPlatform);

    gs_protocol::ClientInfo_Application* application = info->mutable_application();
    application->set_company("Zyr Games");
    application->set_product("Qor");
    application->set_version(kAppVersion);
    platform::TextAnswer bundleId;
    platform::getClientInfo(ciBundleId, bundleId);
    application->set_bundle_id(bundleId.c_str());
    application->set_platform(kPlatform);

    gs_protocol::ClientInfo_Device* device = info->mutable_device();
    device->mutable_device_id()->set_id(params.deviceId);
    device->mutable_device_id()->set_type(gs_protocol::ClientInfo_DeviceIDType_DEVICE_ID_TYPE_GENERATED);
    device->set_advertising_id(params.advertisingId);
    device->set_extra_id(params.thirdId);
    if (!platformValue(ciDeviceModel, "DeviceModel", device->mutable_model()) ||
        !platformValue(ciDeviceVendor, "DeviceVendor", device->mutable_vendor()))
        return false;
    // A platform with an extra device description fills this text.
    platform::TextAnswer extra;
    if (platform::fillClientInfo(&extra) && !extra.empty())
        device->set_platform_info(extra.c_str());

    gs_protocol::ClientInfo_OS* os = info->mutable_os();
    os->set_type(gs_protocol::ClientInfo_OSType_OS_TYPE_1);
    os->set_vendor("Apple");
    if (!platformValue(ciSystemName, "SystemName", os->mutable_name()) ||
        !platformValue(ciSystemVersion, "SystemVersion", os->mutable_version()))
        return false;

    gs_protocol::ClientInfo_Location* location = info->mutable_location();
    return platformValue(ciTimeZone, "TimeZone", location->mutable_time_zone()) &&
           platformValue(ciLocale, "Locale", location->mutable_locale());
}

void onEvent(unsigned char id, void*)
{
    gs_protocol::ClientInfo* info = getSharedRequest().mutable_client_info();
    switch (id)
    {
    case EVENT_LANGUAGE_CHANGED:
        info->mutable_account()->set_language(languageName());
        break;
    case EVENT_ACCOUNT_IDENTITY:
        updateClientAccount();
        break;
    case EVENT_ACCOUNT_CONTROL_PARAMS:
    {
        if (!gDefineServiceURLDisabled)
        {
            const char* url = controlParam("url");
            if (*url)
            {
                ZYR_LOG_INFO("GSProtocol URL changed by define service to '%s'", url);
                setServerURL(url);
            }
            updateClientAccount();
        }
        const SimpleString<32> country = controlParam("create_country_code");
        if (!country.empty())
            info->mutable_location()->set_country_code(country.c_str());
        break;
    }
    default:
        break;
    }
}

void updateClientAccount()
{
    gs_protocol::ClientInfo* info = getSharedRequest().mutable_client_info();
    gs_protocol::ClientInfo_Account* account = info->mutable_account();
    if (account->has_id() && account->id() == accountId())
        return;
    account->Clear();
    if (isAuthenticated())
    {
        account->set_id(accountId());
        account->set_type(gs_protocol::ClientInfo_AccountType_ACCOUNT_TYPE_SIGNED_IN);
    }
    else
    {
        account->set_id(app::getInitParams().deviceId);
        account->set_type(gs_protocol::ClientInfo_AccountType_ACCOUNT_TYPE_DEVICE);
    }
    account->set_language(languageName());
}

void setClientAccountFlag(bool flag)
{
    getSharedRequest().mutable_client_info()->mutable_account()->set_profile_flag(flag);
}

void setDefineServiceURLDisabled(bool disabled)
{
    gDefineServiceURLDisabled = disabled;
}

void setClientSources(const ClientSources& sources)
{
    gSources = sources;
}

bool fillRequestInfo(gs_protocol::Request& message, const char* url, const void* body, uint32_t bodySize,
                     const gs_protocol::KeyValues& args)
{
    if (!ZYR_CHECK(url))
        return false;
    if (body)
        message.set_body(body, bodySize);
    message.mutable_args()->Clear();
    for (const gs_protocol::KeyValue& pair : args.pairs())
    {
        gs_protocol::KeyValue* copy = message.add_args();
        copy->set_key(pair.key());
        copy->set_value(pair.value());
    }

    // The text to sign: "/" + the URL without the base address, the
    // platform, the account id, the device id, the key. Neither this text
    // nor the key is ever logged.
    const char* base = getServerURL();
    const size_t baseLength = strlen(base);
    const char* urlForSignature = url;
    if (baseLength > 0 && strncmp(url, base, baseLength) == 0)
        urlForSignature = url + baseLength;
    ZYR_CHECK(*urlForSignature != 0);

    const gs_protocol::ClientInfo& info = message.client_info();
    SimpleString<512> text;
    if (urlForSignature[0] != '/')
        text += '/';
    text += urlForSignature;
    text += kPlatform;
    text += info.account().id().c_str();
    text += info.device().device_id().id().c_str();
    text += network::getSettings().signingKey.c_str();

    SimpleString<33> signature;
    tools::md5Hex(text.c_str(), text.length(), signature);
    message.set_signature(signature.c_str(), signature.length());
    return message.IsInitialized();
}

bool isDebug()
{
    return gDebug;
}

void setDebug(bool debug)
{
    gDebug = debug;
}
}  // namespace GSProtocol
