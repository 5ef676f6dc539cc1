-- The updater stage of the sample: nothing to download, so it hands over to the main scripts at once.
local Update = {}

function Update.Start(main)
    main:StartMain()
end

return Update
