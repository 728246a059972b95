# The game's settings constants. Override any of them with -D<NAME>=... at configure time.
set(QUILLORY_GAME_ID "4417209935261803" CACHE STRING "16-digit game identifier sent to the highscore service")
set(QUILLORY_STORE_URL "https://play.velmora.example/store/apps/details?id=com.velmora.quillory" CACHE STRING "The game's own store page")
set(QUILLORY_DEVELOPER_URL "https://play.velmora.example/store/apps/dev?id=Velmora+Games" CACHE STRING "The maker's developer page")
set(QUILLORY_PROMO_URL_1 "https://play.velmora.example/store/apps/details?id=com.velmora.gamea" CACHE STRING "Promoted game 1")
set(QUILLORY_PROMO_URL_2 "https://play.velmora.example/store/apps/details?id=com.velmora.gameb" CACHE STRING "Promoted game 2")
set(QUILLORY_PROMO_URL_3 "https://play.velmora.example/store/apps/details?id=com.velmora.gamec" CACHE STRING "Promoted game 3")
set(QUILLORY_PROMO_URL_4 "https://play.velmora.example/store/apps/details?id=com.velmora.gamed" CACHE STRING "Promoted game 4")
set(QUILLORY_HIGHSCORE_URL "http://127.0.0.1:8642/hscore4" CACHE STRING "Highscore submission address (desktop default: the local service in highscore/)")
# Build folders configured before the local service had its own port keep the old default in
# their cache; move them along (a value set by hand stays).
if(QUILLORY_HIGHSCORE_URL STREQUAL "http://127.0.0.1:8765/highscore/submit")
  set(QUILLORY_HIGHSCORE_URL "http://127.0.0.1:8642/hscore4" CACHE STRING "Highscore submission address (desktop default: the local service in highscore/)" FORCE)
endif()
set(QUILLORY_STORE_QUERY_URL "https://play.velmora.example/store/apps/details?id=" CACHE STRING "Store page prefix for the service's version notice")
