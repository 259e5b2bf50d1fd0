#include "device/sim/Tour.h"

namespace sim {

// Each step ends in a snapshot; the recorder makes the animation of the whole from the
// frames in between.
const char* const kTourScript = R"(# The Melodeck tour, on the demo library.
pref enable true
pref cover true
launch
wait 1
snapshot 01-home.png

# Something plays: the panel will show it.
play 0
wait 2.5

# Press on the Music icon and drag it up: the icon follows the finger, the backdrop fades in.
finger down icon:com.apple.Music
wait 0.2
finger move 160,380
wait 0.1
finger move 160,300
wait 0.1
finger move 160,260
wait 0.1
snapshot 02-drag.png

# Let go: the icon flies to the top and the panel unfolds out of it.
finger up
wait 0.95
snapshot 03-unfolding.png
wait 1.2
snapshot 04-panel.png

# Next song.
tap view:next
wait 2.5
snapshot 05-next.png

# A double tap on the artwork slides the album's songs over it.
tap view:art twice
wait 1.2
snapshot 06-album.png
tap view:art twice
wait 0.6

# A swipe across the panel brings in the song table.
swipe 260,330 by -200,0 over 0.3
wait 1
snapshot 07-table.png

# Pull the table down to the search field and search.
drag view:tableView by 0,80 over 0.4
wait 0.8
tap view:searchBar
wait 0.3
type "o"
wait 0.5
snapshot 08-search.png
key return
wait 0.5

# The home button dismisses the panel.
home
wait 1.5
snapshot 09-dismissed.png

# The bound gesture brings the panel down as a banner...
gesture
wait 1.2
snapshot 10-banner.png

# ...which the grab strip pulls open like the notification centre.
drag view:grabbers by 0,420 over 0.5
wait 1
snapshot 11-banner-open.png

home
wait 1.5
snapshot 12-home-again.png
)";

}  // namespace sim
