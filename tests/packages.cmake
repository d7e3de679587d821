# Checks a build's install rules and release package: installs it into a fresh folder and runs the programs
# from there, then packs it with cpack, checks the package's name and files, unpacks it and runs the programs
# from the unpacked folder.
#   cmake -DBUILD=<build folder> -DWORK=<scratch folder> -DSOURCE=<source folder> -DNAME=<project name>
#         -DVERSION=<project version> -DPROGRAMS=<program,...> -DSYSTEM=linux|windows
#         [-DWINE=<wine64 loader> -DWINE_PREFIX=<prefix>]
#         [-DMAKESAMPLE=<makesample program>] -P packages.cmake
# With MAKESAMPLE, the installed programs also take a sample image apart, its graphics to PNG and back, and put
# it back unchanged.
foreach(var BUILD WORK SOURCE NAME VERSION PROGRAMS SYSTEM)
    if(NOT DEFINED ${var})
        message(FATAL_ERROR "packages.cmake needs -D${var}=...")
    endif()
endforeach()
string(REPLACE "," ";" PROGRAMS "${PROGRAMS}")

if(SYSTEM STREQUAL "windows")
    set(package_name ${NAME}-${VERSION}-windows-x64)
    set(package ${package_name}.zip)
    set(descompressor descompressor.exe)
    set(compressor compressor.exe)
    set(conversor conversor.exe)
    # What the zip holds: the programs, README.txt and LEIAME.txt side by side.
    list(TRANSFORM PROGRAMS APPEND .exe OUTPUT_VARIABLE expected_files)
    list(APPEND expected_files README.txt LEIAME.txt)
    list(SORT expected_files)
    set(runner "${WINE}")
    set(ENV{WINEPREFIX} "${WINE_PREFIX}")
    set(ENV{WINEDEBUG} "-all")
    unset(ENV{DISPLAY})
else()
    execute_process(COMMAND uname -m OUTPUT_VARIABLE machine OUTPUT_STRIP_TRAILING_WHITESPACE)
    set(package_name ${NAME}-${VERSION}-linux-${machine})
    set(package ${package_name}.tar.gz)
    set(descompressor bin/descompressor)
    set(compressor bin/compressor)
    set(conversor bin/conversor)
    list(TRANSFORM PROGRAMS PREPEND bin/ OUTPUT_VARIABLE expected_files)
    list(APPEND expected_files share/doc/${NAME}/README.md share/doc/${NAME}/LEIAME.md)
    list(SORT expected_files)
    set(runner "")
endif()
set(ENV{LC_ALL} "C")

# files_in(<var> <folder>): the files under the folder, relative to it, sorted.
function(files_in var folder)
    file(GLOB_RECURSE files LIST_DIRECTORIES false RELATIVE "${folder}" "${folder}/*")
    list(SORT files)
    set(${var} "${files}" PARENT_SCOPE)
endfunction()

# same_bytes(<var> <file> <text>): whether the file holds exactly the text, compared in hexadecimal: read as text,
# a file would lose its carriage returns.
function(same_bytes var file text)
    file(READ "${file}" held HEX)
    string(HEX "${text}" expected)
    if(held STREQUAL expected)
        set(${var} TRUE PARENT_SCOPE)
    else()
        set(${var} FALSE PARENT_SCOPE)
    endif()
endfunction()

# run_in(<folder> <expected output> <expected exit code> <program> <args>...): runs a program in a folder. Its
# output goes through a file: execute_process would take the carriage returns out of an output variable.
function(run_in folder expected_out expected_code program)
    execute_process(COMMAND ${runner} ${program} ${ARGN} WORKING_DIRECTORY "${folder}" INPUT_FILE /dev/null
                    OUTPUT_FILE "${WORK}/run.out" RESULT_VARIABLE code TIMEOUT 120)
    file(READ "${WORK}/run.out" out)
    same_bytes(same "${WORK}/run.out" "${expected_out}")
    if(NOT same OR NOT code STREQUAL expected_code)
        message(FATAL_ERROR "${program} ${ARGN} in ${folder}: exit ${code}, printed\n${out}\n"
                            "expected exit ${expected_code}, printed\n${expected_out}")
    endif()
endfunction()

# check_programs(<folder>): the programs of a folder run, and say their version.
function(check_programs folder)
    set(nl "\n")
    if(SYSTEM STREQUAL "windows")
        set(nl "\r\n")
    endif()
    run_in("${WORK}" "Descompressor v${VERSION}${nl}Uso:${nl}descompressor.exe -i <rom>${nl}${nl}" 1
           "${folder}/${descompressor}")
    run_in("${WORK}" "Compressor v${VERSION}${nl}Uso:${nl}compressor.exe -o <rom>${nl}${nl}" 1
           "${folder}/${compressor}")
    run_in("${WORK}" "Conversor v${VERSION}${nl}Uso:${nl}conversor.exe -png <2|4|8> [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [arquivo.bin ...]${nl}conversor.exe -bin [<2|4|8>] [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [arquivo.png ...]${nl}conversor.exe -previa [-paleta ARQUIVO [-linha N] [-endereco HEX]] [-largura N] [-bloco LxA] [-estado ESTADO]${nl}conversor.exe -mapa <2|4|8> [-largura E] [-inicio K] [-paleta ARQUIVO [-linha N] [-endereco HEX]] MAPA.bin TILES.bin${nl}conversor.exe -estado ESTADO${nl}${nl}" 1
           "${folder}/${conversor}")
    if(MAKESAMPLE)
        set(dir "${WORK}/sample")
        file(REMOVE_RECURSE "${dir}")
        file(MAKE_DIRECTORY "${dir}")
        execute_process(COMMAND "${MAKESAMPLE}" "${dir}/sample.sfc" COMMAND_ERROR_IS_FATAL ANY)
        file(SHA256 "${dir}/sample.sfc" before)
        run_in("${dir}" "Descompressor v${VERSION}${nl}" 0 "${folder}/${descompressor}" -i sample.sfc)
        foreach(form -png -bin)
            execute_process(COMMAND ${runner} "${folder}/${conversor}" ${form} 4 WORKING_DIRECTORY "${dir}"
                            INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE code)
            if(NOT code EQUAL 0)
                message(FATAL_ERROR "${folder}/${conversor} ${form} 4 failed: exit ${code}\n${out}")
            endif()
        endforeach()
        execute_process(COMMAND ${runner} "${folder}/${compressor}" -o sample.sfc WORKING_DIRECTORY "${dir}"
                        INPUT_FILE /dev/null OUTPUT_VARIABLE out RESULT_VARIABLE code)
        file(SHA256 "${dir}/sample.sfc" after)
        if(NOT code EQUAL 0 OR NOT before STREQUAL after)
            message(FATAL_ERROR "${folder}/${compressor} did not put the sample image back unchanged: exit ${code}\n${out}")
        endif()
    endif()
endfunction()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}")

# Installed into a prefix of our own: exactly the programs and the manuals, and the programs run from there.
execute_process(COMMAND "${CMAKE_COMMAND}" --install "${BUILD}" --prefix "${WORK}/prefix" OUTPUT_QUIET
                COMMAND_ERROR_IS_FATAL ANY)
files_in(installed "${WORK}/prefix")
if(NOT installed STREQUAL expected_files)
    message(FATAL_ERROR "cmake --install gave ${installed}; expected ${expected_files}")
endif()
check_programs("${WORK}/prefix")

# The package: its name, one folder of that name holding the same files, the manuals of the zip with Windows
# line ends, and the programs run from the unpacked folder.
execute_process(COMMAND "${CMAKE_CPACK_COMMAND}" --config "${BUILD}/CPackConfig.cmake" -B "${WORK}/packages"
                OUTPUT_QUIET COMMAND_ERROR_IS_FATAL ANY)
if(NOT EXISTS "${WORK}/packages/${package}")
    file(GLOB made RELATIVE "${WORK}/packages" "${WORK}/packages/*")
    message(FATAL_ERROR "cpack made ${made}; expected ${package}")
endif()
file(MAKE_DIRECTORY "${WORK}/unpacked")
execute_process(COMMAND "${CMAKE_COMMAND}" -E tar xf "${WORK}/packages/${package}"
                WORKING_DIRECTORY "${WORK}/unpacked" COMMAND_ERROR_IS_FATAL ANY)
files_in(unpacked "${WORK}/unpacked")
list(TRANSFORM expected_files PREPEND "${package_name}/" OUTPUT_VARIABLE expected_packed)
if(NOT unpacked STREQUAL expected_packed)
    message(FATAL_ERROR "${package} holds ${unpacked}; expected ${expected_packed}")
endif()
if(SYSTEM STREQUAL "windows")
    foreach(manual README LEIAME)
        file(READ "${SOURCE}/${manual}.md" text)
        string(REPLACE "\n" "\r\n" text "${text}")
        same_bytes(same "${WORK}/unpacked/${package_name}/${manual}.txt" "${text}")
        if(NOT same)
            message(FATAL_ERROR "${manual}.txt of ${package} is not ${manual}.md with Windows line ends")
        endif()
    endforeach()
endif()
check_programs("${WORK}/unpacked/${package_name}")
message(STATUS "${package}: ${unpacked}")
