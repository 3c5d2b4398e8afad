#ifndef FOLDTALLY_APPLICATION_H
#define FOLDTALLY_APPLICATION_H

#include <Application.h>

// The application that the add-on file becomes when it is launched on its
// own: it only tells the user that it belongs in the Tracker, then quits.
class Foldtally : public BApplication {
public:
	Foldtally();
	~Foldtally() override;
};

#endif
