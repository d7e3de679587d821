# Starts and stops the wine that the end-to-end tests run the Windows programs under:
#   cmake -DWINE=<wine64 loader> -DPREFIX=<wine prefix> -DSTEP=start|stop -P wine-prefix.cmake
# start makes the prefix when it is not there yet (once per build folder) and leaves one persistent
# wineserver running for it, so that each run of a program only starts its own process; stop ends that server.
foreach(var WINE PREFIX STEP)
    if(NOT ${var})
        message(FATAL_ERROR "wine-prefix.cmake needs -D${var}=...")
    endif()
endforeach()

get_filename_component(wine_dir "${WINE}" DIRECTORY)
find_program(WINESERVER NAMES wineserver64 wineserver HINTS "${wine_dir}" NO_DEFAULT_PATH)
if(NOT WINESERVER)
    find_program(WINESERVER NAMES wineserver64 wineserver REQUIRED)
endif()

# Quiet and headless: no debug channels, no display, and no offer to install Mono or Gecko.
set(ENV{WINEPREFIX} "${PREFIX}")
set(ENV{WINEDEBUG} "-all")
set(ENV{WINEDLLOVERRIDES} "mscoree,mshtml=")
unset(ENV{DISPLAY})

if(STEP STREQUAL "start")
    # The server and the services that the first program starts outlive this step. They must not hold on
    # to an output pipe of ctest or of a test, or whoever reads that pipe waits for them to end: hence the
    # /dev/null files, and a first program run here rather than in a test.
    set(detached INPUT_FILE /dev/null OUTPUT_FILE /dev/null ERROR_FILE /dev/null)
    if(NOT EXISTS "${PREFIX}/system.reg")
        message(STATUS "Making the wine prefix ${PREFIX}")
        execute_process(COMMAND "${WINE}" wineboot --init RESULT_VARIABLE failed TIMEOUT 300 ${detached})
        if(failed)
            message(FATAL_ERROR "wineboot failed: ${failed}")
        endif()
    endif()
    # A server left over (by wineboot, or by a run that was stopped) is not persistent: replace it.
    execute_process(COMMAND "${WINESERVER}" --kill ${detached})
    execute_process(COMMAND "${WINESERVER}" --persistent RESULT_VARIABLE failed ${detached})
    if(failed)
        message(FATAL_ERROR "wineserver --persistent failed: ${failed}")
    endif()
    execute_process(COMMAND "${WINE}" cmd.exe /c exit 0 RESULT_VARIABLE failed TIMEOUT 120 ${detached})
    if(failed)
        message(FATAL_ERROR "wine cannot run a program in ${PREFIX}: ${failed}")
    endif()
elseif(STEP STREQUAL "stop")
    execute_process(COMMAND "${WINESERVER}" --kill)
else()
    message(FATAL_ERROR "STEP must be start or stop, not ${STEP}")
endif()
