-- The main stage of the sample.
local Main = {}

function Main.Start(main)
    print("sample: main scripts started")
end

return Main
