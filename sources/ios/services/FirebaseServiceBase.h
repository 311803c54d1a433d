#pragma once

namespace qor
{
// What the two Firebase adapters share: the kits' configuration from the
// bundle's configuration resource, the analytics consent from the consent
// platform's vendors, and whether it all worked.
class FirebaseServiceBase
{
public:
    virtual ~FirebaseServiceBase() = default;
    bool isFireBaseInited() const { return fireBaseInited; }

protected:
    // Without the configuration resource: logged, and stays unconfigured.
    void setupFirebase();

    bool fireBaseInited = false;
};
}  // namespace qor
