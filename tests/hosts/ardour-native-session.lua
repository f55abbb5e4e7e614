-- Run by ardour-native-session.sh in Ardour's headless Lua session tool:
--   ardour7-lua ardour-native-session.lua <session folder> <render list> <plug-in URI>
-- Records the dummy backend's pink noise onto a stereo track with the native LV2 on it, sets its
-- controls, and bounces the track through it (freshly activated, so that it starts as a fresh
-- instance does) and with it deactivated, into 32-bit float files. Prints one line per check; the
-- first failure raises an error, which makes the tool exit non-zero.

local session_dir, render_list, uri = arg[1], arg[2], arg[3]
local rate = 48000
local record_seconds = 0.5
local tail_seconds = 2.0

-- Control values in their own units, none of them the default, by the name Ardour shows and by the
-- parameter's ID, which velmor-render takes.
local settings = { { "Decay", "decay", 3.5 }, { "Mix", "mix", 60 }, { "Character", "model", 2 }, { "Pre-delay", "predelay", 40 } }

local support = dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "ardour-support.lua")
local check = support.check

local renders = {}
local function bounce (track, name, last_sample)
	support.bounce (track, name, last_sample, rate, renders)
end

local function session_work ()
	support.start_engine ()
	check (create_session (session_dir, "velmor-pedal", rate) ~= nil, "new session at " .. session_dir)
	Session:cfg ().native_file_data_format = ARDOUR.SampleFormat.Float
	Session:cfg ().native_file_header_format = ARDOUR.HeaderFormat.WAVE

	local track = Session:new_audio_track (2, 2, nil, 1, "Pedal", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	check (not track:isnil (), "stereo audio track added")
	support.connect_generators (track)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, uri, ARDOUR.PluginType.LV2, "")
	check (not proc:isnil (), "the native LV2 instantiated: " .. uri)
	check (track:add_processor_by_index (proc, 0, nil, true) == 0, "the native LV2 inserted on the track")
	local plugin = proc:to_insert ():plugin (0)
	-- The number Ardour gives a control input among its controls, by the port's name.
	local function control_number (name)
		for n = 0, plugin:parameter_count () - 1 do
			local port, ok = plugin:nth_parameter (n, true)
			if ok and plugin:parameter_is_input (port) and plugin:parameter_label (port) == name then
				return n
			end
		end
		error ("FAIL: no control named " .. name, 0)
	end
	for _, s in ipairs (settings) do
		check (ARDOUR.LuaAPI.set_processor_param (proc, control_number (s[1]), s[3]), string.format ("%s set to %g", s[1], s[3]))
	end

	check (#support.record (track, record_seconds, rate) == 1, "noise recorded onto the track")

	-- With the engine stopped, nothing runs the plug-in between its activation and the bounce.
	local last_sample = math.floor ((record_seconds + tail_seconds) * rate)
	check (AudioEngine:stop (false) == 0, "audio engine stopped")
	proc:deactivate ()
	bounce (track, "dry", last_sample)
	proc:activate ()
	bounce (track, "wet", last_sample)
end

session_work ()
collectgarbage ()
close_session ()

local list = io.open (render_list, "w")
list:write (table.concat ({ "rate", rate }, "\t") .. "\n")
for _, s in ipairs (settings) do
	list:write (table.concat ({ "set", s[2], s[3] }, "\t") .. "\n")
end
list:write (table.concat (renders, "\n") .. "\n")
list:close ()
