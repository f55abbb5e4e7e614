-- Run by ardour-session.sh in Ardour's headless Lua session tool:
--   ardour7-lua ardour-session.lua <session folder> <render list>
-- Records the dummy backend's pink noise onto a stereo track, bounces it through Velmor and
-- with Velmor deactivated, saves, closes, reloads, reads Velmor's parameters back and bounces
-- again. Prints one line per check; the first failure raises an error, which makes the tool
-- exit non-zero. The render list names the bounced files for the audio checks that follow.

local session_dir, render_list = arg[1], arg[2]
local session_name = "velmor"
local rate = 48000
local record_seconds = 0.5
local tail_seconds = 2.5

-- Normalised values, none of them the default, so a reload that drops one shows.
local settings = { { "Decay", 0.8 }, { "Mix", 0.5 }, { "Character", 0.5 } }

local support = dofile (debug.getinfo (1, "S").source:sub (2):match ("(.*/)") .. "ardour-support.lua")
local check = support.check

local function parameter_index (plugin, label)
	for i = 0, plugin:parameter_count () - 1 do
		if plugin:parameter_label (i) == label then
			return i
		end
	end
	error ("FAIL: Velmor has no parameter labelled " .. label, 0)
end

local function settings_match (proc)
	local plugin = proc:to_insert ():plugin (0)
	local all, text = true, {}
	for _, s in ipairs (settings) do
		local v = ARDOUR.LuaAPI.get_processor_param (proc, parameter_index (plugin, s[1]), true)
		all = all and math.abs (v - s[2]) < 1e-4
		text[#text + 1] = string.format ("%s=%.4f", s[1], v)
	end
	return all, table.concat (text, " ")
end

local renders = {}
local function bounce (track, name, last_sample)
	support.bounce (track, name, last_sample, rate, renders)
end

-- Lua must hold no reference into a session when it closes: whatever it still holds is
-- destroyed later, when the interpreter goes, after the engine has gone (a crash at exit).
-- So each session's work happens in a function, and its locals are collected before closing.
local function close ()
	collectgarbage ()
	close_session ()
	check (Session == nil, "session closed")
end

local function record_and_bounce ()
	check (create_session (session_dir, session_name, rate) ~= nil, "new session at " .. session_dir)
	-- 24-bit files, which the checks read with Python's wave module.
	Session:cfg ().native_file_data_format = ARDOUR.SampleFormat.Int24

	-- The scanned bundle, from the temporary home, and nothing else by that name.
	local infos = {}
	for p in ARDOUR.LuaAPI.list_plugins ():iter () do
		if p.name == "Velmor" then
			infos[#infos + 1] = p
		end
	end
	check (#infos == 1 and infos[1].type == ARDOUR.PluginType.VST3, "Ardour lists Velmor once, as a VST3")
	local home = os.getenv ("HOME")
	check (infos[1].path:sub (1, #home + 1) == home .. "/", "Velmor comes from the temporary home: " .. infos[1].path)

	-- A stereo track fed by the first two dummy inputs, with Velmor on it.
	local track = Session:new_audio_track (2, 2, nil, 1, "Verb", ARDOUR.PresentationInfo.max_order, ARDOUR.TrackMode.Normal, true):front ()
	check (not track:isnil () and track:n_inputs ():n_audio () == 2, "stereo audio track added")
	support.connect_generators (track)

	local proc = ARDOUR.LuaAPI.new_plugin (Session, "Velmor", ARDOUR.PluginType.VST3, "")
	check (not proc:isnil (), "Velmor instantiated")
	check (track:add_processor_by_index (proc, 0, nil, true) == 0, "Velmor inserted on the track")
	local plugin = proc:to_insert ():plugin (0)
	check (plugin:parameter_count () == 15,
		string.format ("Velmor exposes %d parameters: its 14 and the host bypass", plugin:parameter_count ()))

	for _, s in ipairs (settings) do
		check (ARDOUR.LuaAPI.set_processor_param (proc, parameter_index (plugin, s[1]), s[2]),
			string.format ("%s set to %.4f", s[1], s[2]))
	end
	local all, text = settings_match (proc)
	check (all, "parameters read back as set: " .. text)

	-- Record half a second of noise; then only the recording feeds the track.
	local regions = support.record (track, record_seconds, rate)
	check (#regions == 1, string.format ("%d region recorded", #regions))
	local input_start = regions[1]:position ():samples ()
	local input_end = input_start + regions[1]:length ():samples ()
	check (input_end - input_start >= record_seconds * rate,
		string.format ("recorded %.3f s of noise, samples %d to %d", (input_end - input_start) / rate, input_start, input_end))

	-- Bounce with Velmor, and with Velmor deactivated for the dry signal.
	local last_sample = input_end + math.floor (tail_seconds * rate)
	bounce (track, "wet", last_sample)
	proc:deactivate ()
	bounce (track, "dry", last_sample)
	proc:activate ()
	check (proc:active (), "Velmor active again")

	check (Session:save_state ("", false, false, false, false, false) == 0, "session saved")
	return input_start, input_end, last_sample
end

-- Reload: Velmor comes back with its parameters, and renders the same.
local function reload_and_bounce (last_sample)
	check (load_session (session_dir, session_name) ~= nil, "session reloaded")
	local route = Session:route_by_name ("Verb")
	check (not route:isnil () and not route:to_track ():isnil (), "track found after reload")
	local proc = route:nth_plugin (0)
	check (not proc:isnil () and proc:to_insert ():plugin (0):name () == "Velmor", "Velmor found on the track after reload")
	check (proc:active (), "Velmor active after reload")
	local all, text = settings_match (proc)
	check (all, "parameters restored: " .. text)
	bounce (route:to_track (), "reloaded", last_sample)
end

support.start_engine ()
local input_start, input_end, last_sample = record_and_bounce ()
close ()
reload_and_bounce (last_sample)
close ()

local list = io.open (render_list, "w")
list:write (table.concat ({ "input", rate, input_start, input_end }, "\t") .. "\n")
list:write (table.concat (renders, "\n") .. "\n")
list:close ()
