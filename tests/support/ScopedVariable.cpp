/*
 * Overrides one environment variable for a scope, with Put serving both change and restoration.
 */
#include "ScopedVariable.h"

#include <cstdlib>

namespace fixture {

namespace {

void Put(const std::string& name, const std::optional<std::string>& value)
{
	if (value)
		setenv(name.c_str(), value->c_str(), 1);
	else
		unsetenv(name.c_str());
}

} // namespace

ScopedVariable::ScopedVariable(const std::string& name, const std::optional<std::string>& value) :
	fName(name)
{
	const char* saved = std::getenv(name.c_str());
	// Copied before Put runs, because setenv may invalidate the pointer getenv returned.
	if (saved != nullptr)
		fSaved = saved;
	Put(fName, value);
}

ScopedVariable::~ScopedVariable()
{
	Put(fName, fSaved);
}

} // namespace fixture
