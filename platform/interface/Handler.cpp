/*
 * Keeps a handler's name, empty for null, and ignores messages by default.
 */
#include <Handler.h>

BHandler::BHandler(const char* name) :
	fName(name != nullptr ? name : "")
{
}

BHandler::~BHandler() = default;

void BHandler::MessageReceived(BMessage*) {}

const char* BHandler::Name() const
{
	return fName.c_str();
}
