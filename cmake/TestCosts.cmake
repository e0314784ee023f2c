# ctest starts the tests with the highest COST first, so that the longest
# ones do not start last and keep one job running alone at the end. A fresh
# build has no timings of its own yet: these are the seconds a shard of
# these modules' tests takes in the CI build (the modules not named here take
# a few seconds a shard). The tests run as programs (talmo.*, e2e.*) carry
# their COST where they are declared.
set(TALMO_TEST_COST_app/composition 22)
set(TALMO_TEST_COST_framework/mq 15)
set(TALMO_TEST_COST_kernel/session 10)
set(TALMO_TEST_COST_framework/connections 9)
set(TALMO_TEST_COST_framework/memdbs 12)
set(TALMO_TEST_COST_audio/engine 8)
set(TALMO_TEST_COST_framework/core 6)
set(TALMO_TEST_COST_framework/database 5)
set(TALMO_TEST_COST_framework/configuration 5)
set(TALMO_TEST_COST_ui/shell 5)

# The modules whose tests mostly wait (for real-time audio, peers, a sound
# server, windows): their CPU time is under half their run time in the CI
# build. Each of their shards takes half a CPU of CI's resource file (see
# talmo_test_resources in cmake/TalmoModules.cmake).
set(TALMO_TEST_WAITS_audio/sounds ON)
set(TALMO_TEST_WAITS_contacts ON)
set(TALMO_TEST_WAITS_settings ON)
set(TALMO_TEST_WAITS_ui/settings/audiowizard ON)
set(TALMO_TEST_WAITS_ui/controls ON)
set(TALMO_TEST_WAITS_ui/shell ON)
