# Orvane's build, added from bench/, looks for this script under bench/ (it names it from
# the top source folder). Run the real one.
include("${CMAKE_CURRENT_LIST_DIR}/../../cmake/WriteEmbedded.cmake")
