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

# The Settings app, from its icon: Melodeck's row among the others.
tap icon:com.apple.Preferences
wait 1
snapshot 13-settings.png

# The first visit of Melodeck's page starts the setup wizard: the welcome page, its hint
# letters mid-wave...
tap row:"Melodeck"
wait 1.2
snapshot 14-welcome.png

# ...dragged away to the right. The first question's switch turns itself on (Melodeck is
# already enabled); the second's, the cloud's, is turned on here.
drag 60,300 by 200,0 over 0.3
wait 1.5
swipe 300,200 by -280,0 over 0.2
wait 0.5
tap 160,448
wait 0.6
snapshot 15-question.png

# On through the questions to the Activator page, which joins the pages when its row is tapped.
swipe 300,200 by -280,0 over 0.2
wait 0.5
swipe 300,200 by -280,0 over 0.2
wait 0.5
swipe 300,200 by -280,0 over 0.2
wait 0.5
tap 160,448
wait 0.6
snapshot 16-activator.png

# The blur picker: a dark backdrop; then a red tint and white text on the next pages.
swipe 300,200 by -280,0 over 0.2
wait 0.5
picker select 2
wait 0.5
snapshot 17-blur-picker.png
swipe 300,200 by -280,0 over 0.2
wait 0.5
picker select 3
wait 0.3
swipe 300,200 by -280,0 over 0.2
wait 0.5
picker select 1
wait 0.3
swipe 300,200 by -280,0 over 0.2
wait 0.5

# The last question leads into the tutorial, whose last page closes the wizard.
tap 160,406
wait 2.2
snapshot 18-tutorial.png
swipe 300,200 by -280,0 over 0.2
wait 0.5
swipe 300,200 by -280,0 over 0.2
wait 0.5
swipe 300,200 by -280,0 over 0.2
wait 0.5
tap 160,406
wait 1
snapshot 19-root.png

# The style page; its blur list, the check mark on the wizard's answer, then moved.
tap row:"Configuration"
wait 0.6
snapshot 20-style.png
tap row:"Blur Style"
wait 0.6
snapshot 21-blur-list.png
tap row:"Ultra Dark"
wait 0.3
snapshot 22-blur-checked.png
back
wait 0.6

# Apex asks before it restarts the home screen; "No" leaves everything as it was.
tap row:"Apex Support"
wait 0.4
snapshot 23-apex-alert.png
alert "No"
wait 0.4
back
wait 0.6

# The credits page and the developer's card.
tap row:"Credits and Contacts"
wait 0.6
snapshot 24-credits.png
tap 160,145
wait 0.8
snapshot 25-card.png
tap 160,550
wait 0.8
back
wait 0.6
back
wait 0.6

# The settings bundle's own page.
tap row:"MelodeckSettings"
wait 0.6
snapshot 26-bundle.png
back
wait 0.6

# Home again: the panel wears the style just chosen.
home
wait 1
drag icon:com.apple.Music by 0,-250 over 0.4
wait 2.5
snapshot 27-panel-restyled.png
home
wait 1.5
)";

}  // namespace sim
