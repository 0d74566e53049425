# The exit race of a screen-saver host (SIGTERM, then the host window gone
# 0 to 30 ms later), run many times: hangs, statuses and times to the end.
if(TARGET saver_host_testing)
  add_executable(host_exit_bench ${CMAKE_CURRENT_LIST_DIR}/host_exit_bench.cpp)
  target_link_libraries(host_exit_bench PRIVATE saver_host_testing)
  add_dependencies(host_exit_bench pelmora)
endif()
