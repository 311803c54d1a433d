#pragma once
// Strict validation: misuse that the platform GPU would reject or leave
// undefined is reported here. The default handler writes to stderr; tests
// install one that turns each report into a failure.
#include <functional>
#include <string>

namespace mtl
{

using ValidationHandler = std::function<void(const std::string& message)>;

// Installs the handler (an empty one restores the default) and returns the old one.
ValidationHandler setValidationHandler(ValidationHandler handler);

// Reports one misuse through the installed handler. Safe from any thread.
void reportValidation(const std::string& message);

}  // namespace mtl
