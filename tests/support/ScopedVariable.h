#ifndef FOLDTALLY_TESTS_SCOPED_VARIABLE_H
#define FOLDTALLY_TESTS_SCOPED_VARIABLE_H

#include <optional>
#include <string>

namespace fixture {

// Gives an environment variable of this process `value`, or removes it when
// there is none, for as long as the object lives; then puts back what was
// there before: the same text, or no variable at all (which is not the
// same as an empty one).
class ScopedVariable {
public:
	ScopedVariable(const std::string& name, const std::optional<std::string>& value);
	~ScopedVariable();
	ScopedVariable(const ScopedVariable&) = delete;
	ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
	std::string fName;
	std::optional<std::string> fSaved;
};

} // namespace fixture

#endif
