#pragma once
// The program's look: the desktop's style, with the scroll bars' thumbs
// drawn so that they read as thumbs. The toolkit's own style (Fusion, which
// the program gets on a desktop without a style of its own, such as openbox)
// draws the thumb lighter than its track: beside a white text, a thumb
// longer than the rest of the track then reads as empty track and the rest
// as the thumb, so the bar looks upside down (a text shown from its start
// seems scrolled to its end). There the thumb is drawn darker than the track
// on a light palette and lighter on a dark one. Main thread only.

namespace records::widgets {

// Makes the program's style the application's; once, later calls keep it.
void InstallProgramStyle();

}  // namespace records::widgets
